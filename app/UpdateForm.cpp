#include "app/UpdateForm.h"

#include "app/UpdateCheck.h"
#include "data/Settings.h"
#include "foundation/Device.h"
#include "gui/LangTable.h"
#include "net/Endpoints.h"

namespace {

constexpr int kUnreachableText = 602;

}  // namespace

UpdateForm::UpdateForm(FormManager* formManager, const String& reply, CommandListener* listener,
                       int skipCommand)
    : Form(formManager), openUrl(OpenUrl), closeProgram(CloseMainWindow) {
    setCommandListener(listener);
    setContentPaging(true);
    setContentVAlign(2);
    setTitle(GetLangString(101), nullptr);
    const UpdatePage page = ReadUpdatePage(reply);
    if (page.newer) {
        summary_.initWithHostFont(this,
                                  GetLangString(102) + "\n\n" + GetLangString(48) + ": " +
                                      page.version + "\n" + GetLangString(49) + ": " + page.sizeKb +
                                      " Kb\n\n" + GetLangString(103) + "\n",
                                  1, false);
        addContent(&summary_);
        if (!page.notes.isEmpty()) {
            notes_.initWithHostFont(this, String("\n") + GetLangString(104) + ":\n\n" + page.notes,
                                    1, false);
            addContent(&notes_);
        }
        setSoftKeyText(kDownload, 46, SoftKeyKind::Command);
        setSoftKeyText(skipCommand, 47, SoftKeyKind::Cancel);
    } else {
        // No reply at all: the server was never heard, so nothing is known
        // about a newer version.
        summary_.initWithHostFont(this, GetLangString(reply.isEmpty() ? kUnreachableText : 105), 1,
                                  false);
        addContent(&summary_);
        setSoftKeyText(skipCommand, 1, SoftKeyKind::Cancel);
    }
    selectContent(0);
}

UpdateForm::~UpdateForm() {
    clearContent();
}

String UpdateForm::downloadUrl(const String& phone) {
    return Endpoints::Get("UpdateDownloadPage") + "?m=" + phone;
}

int UpdateForm::onCommand(int id) {
    if (id != kDownload) {
        return Form::onCommand(id);
    }
    openUrl(downloadUrl(settings.phone));
    closeProgram();
    return 1;
}
