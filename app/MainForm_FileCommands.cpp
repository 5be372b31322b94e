// The file commands: the send-file form and its send, the offer form and
// its answers, and the cancel of a running transfer.
#include "app/MainForm.h"
#include "data/FileTask.h"
#include "data/RosterItemInfo.h"
#include "gui/ChatPanel.h"
#include "gui/LangTable.h"
#include "screens/FileOfferForm.h"
#include "screens/FileTaskLabel.h"
#include "screens/SendFileForm.h"

namespace {

constexpr int kFileOfferedText = 600;
constexpr int kIncomingFileTitle = 330;
constexpr int kCancelTransferTitle = 342;
constexpr int kTransferEndedText = 677;
constexpr int kTransferGoneText = 678;

bool TransferEnded(FileTask& task) {
    return task.State() != FileTask::StateOffered && task.State() != FileTask::StateRunning;
}

}  // namespace

bool MainForm::handleFileCommand(int id) {
    switch (id) {
        case kSendFileFormCommand: {
            RosterItemInfo* contact = selectedContact();
            if (contact == nullptr) {
                return true;
            }
            sendFileForm_ = std::make_unique<SendFileForm>(getFormManager(), contact, &commandSink_,
                                                           kSendFileCommand);
            // Back from the form returns to the main form, and so does Back
            // from the browser it opens with, before any file was chosen.
            sendFileForm_->show(this);
            sendFileForm_->browse(this);
            return true;
        }
        case kSendFileCommand: {
            if (sendFileForm_ == nullptr) {
                return true;
            }
            // The form keeps the JID: the record may have gone meanwhile.
            RosterItemInfo* contact = findContact(sendFileForm_->contactJid());
            if (sendFile(contact, sendFileForm_->filePath(), sendFileForm_->method(),
                         sendFileForm_->description()) != nullptr) {
                activate();
                // The card lands in a chat that may not be on screen.
                showNotice(GetLangString(kFileOfferedText));
            }
            return true;
        }
        case kOpenOfferCommand:
            openFileOffer();
            return true;
        case kAcceptOfferCommand: {
            FileTask* task = fileOfferForm_ != nullptr ? fileOfferForm_->task() : nullptr;
            const String folder = fileOfferForm_ != nullptr ? fileOfferForm_->folder() : String();
            if (task == nullptr || task->PeerJid().isEmpty() || task->RequestId().isEmpty() ||
                folder.isEmpty()) {
                return true;
            }
            if (task->State() != FileTask::StateOffered) {
                sayTransferEnded(kIncomingFileTitle, task);
                return true;
            }
            acceptFileTransfer(task, folder);
            activate();
            return true;
        }
        case kDeclineOfferCommand: {
            FileTask* task = fileOfferForm_ != nullptr ? fileOfferForm_->task() : nullptr;
            // An offer that ended was answered then: it keeps the state it
            // ended in, and the peer hears nothing twice.
            if (task != nullptr && task->State() != FileTask::StateOffered) {
                sayTransferEnded(kIncomingFileTitle, task);
                return true;
            }
            declineFileTransfer(task);
            activate();
            return true;
        }
        case kCancelTransferCommand:
            cancelSelectedTransfer();
            return true;
        default:
            return false;
    }
}

FileTask* MainForm::selectedTransfer() {
    if (menuSubjectHeld_) {
        return menuTransfer_.isEmpty() ? nullptr : findTransfer(menuTransfer_);
    }
    ChatPanel* view = currentChatView_;
    if (view == nullptr) {
        return nullptr;
    }
    Widget* item = view->get(view->selectedIndex());
    if (item == nullptr || !item->isKindOf(WidgetType::FileTaskLabel)) {
        return nullptr;
    }
    return static_cast<FileTaskLabel*>(item)->task();
}

bool MainForm::openFileOffer() {
    FileTask* task = selectedTransfer();
    if (task == nullptr || task->Direction() != FileTask::Receive) {
        return false;
    }
    if (task->State() != FileTask::StateOffered) {
        // A file received is opened by no answer; an offer that ended
        // unanswered says so.
        if (TransferEnded(*task) && task->State() != FileTask::StateDone) {
            sayTransferEnded(kIncomingFileTitle, task);
        }
        return false;
    }
    fileOfferForm_ = std::make_unique<FileOfferForm>(getFormManager(), task, &commandSink_,
                                                     kAcceptOfferCommand, kDeclineOfferCommand);
    fileOfferForm_->activate();
    return true;
}

void MainForm::cancelSelectedTransfer() {
    FileTask* task = selectedTransfer();
    if (task == nullptr) {
        // The transfer the menu opened on was set aside meanwhile.
        if (menuSubjectHeld_ && !menuTransfer_.isEmpty()) {
            sayTransferEnded(kCancelTransferTitle, nullptr);
        }
        return;
    }
    // A finished transfer keeps the state it ended in.
    if (TransferEnded(*task)) {
        sayTransferEnded(kCancelTransferTitle, task);
        return;
    }
    // The sender hears of the end at once, not at its own time-out: a
    // waiting offer is refused as Reject refuses it, and an in-band stream
    // that was opened to us is closed (a bytestream's socket closes with
    // the task, a send of ours closes its stream as it stops).
    if (task->Direction() == FileTask::Receive && task->State() == FileTask::StateOffered) {
        declineFileTransfer(task);
        return;
    }
    const bool inBand = task->Direction() == FileTask::Receive && task->Writer() != nullptr &&
                        task->Bytestream() == nullptr;
    endTask(task, FileTask::StateCancelled);
    if (inBand) {
        client_.IbbClose(task->PeerJid(), task->NewRequestId(), task->Sid());
    }
}

void MainForm::sayTransferEnded(int titleId, FileTask* task) {
    showNote(GetLangString(titleId), task == nullptr ? GetLangString(kTransferGoneText)
                                                     : GetLangString(kTransferEndedText) + " " +
                                                           FileTaskLabel::statusText(*task));
}
