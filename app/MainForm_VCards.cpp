// The main form's vCards and avatars: pictures fetched when a presence
// announces a new one, the own picture published and announced, and the
// vCard, contact-information and subscription screens.
#include "app/MainForm.h"
#include "data/AvatarStore.h"
#include "data/GatewayAddresses.h"
#include "data/JoinedRoom.h"
#include "data/RoomBookmark.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "foundation/Clock.h"
#include "foundation/DateTime.h"
#include "foundation/Files.h"
#include "foundation/StringUtil.h"
#include "foundation/XmlElement.h"
#include "gui/FormManager.h"
#include "gui/LangTable.h"
#include "gui/WaitPopup.h"
#include "net/Endpoints.h"
#include "screens/ContactConfirmForm.h"
#include "screens/ContactInfoForm.h"
#include "screens/FileBrowserForm.h"
#include "screens/InfoForm.h"
#include "screens/VCardForm.h"
#include "xmpp/Namespaces.h"

namespace {

constexpr int kContactInfoMenuCommand = 51238;
constexpr int kSaveAvatarCommand = 51241;
constexpr int kSavePictureCommand = 51246;
constexpr int kAvatarFolderChosen = 51245;
constexpr int kPhotoFolderChosen = 51247;
constexpr int kSaveText = 6;
constexpr int kVCardWaitNotice = 279;
constexpr int kXmppErrorNotice = 339;

// Addresses of the calling service and of the IM gateways carry no picture
// of their own; asking them for a vCard only costs an error.
bool PicturelessAddress(const String& jid) {
    const String bare = NormalizeJid(jid);
    const String service = Endpoints::Get("ServiceDomain").toLowerCase();
    if (!service.isEmpty() && bare.endsWith(service)) {
        return true;
    }
    for (const ImGateway& gateway : ImGateways()) {
        const String domain = gateway.jid();
        if (!domain.isEmpty() && bare.endsWith(domain)) {
            return true;
        }
    }
    return false;
}

// Peers write the hash into a presence; only the form the store names its
// files by may lead to a request.
bool IsPictureHash(const String& hash) {
    if (hash.length() != 40) {
        return false;
    }
    for (char16_t u : hash.units()) {
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f'))) {
            return false;
        }
    }
    return true;
}

// The extension that the picture's first bytes call for; "" when unknown.
String PictureExtension(const String& path) {
    uint8_t head[10] = {};
    FileReader reader;
    const int n = reader.open(path) == 0 ? reader.read(head, 0, sizeof head) : 0;
    const String mime = ImageMimeType(head, n > 0 ? n : 0);
    if (mime == String("image/png")) {
        return ".png";
    }
    if (mime == String("image/jpeg")) {
        return ".jpg";
    }
    return mime == String("image/gif") ? String(".gif") : String();
}

}  // namespace

// --- What the vCard stub may store ---

void MainForm::refreshAvatarGate() {
    std::set<String> roomsOff;
    for (const auto& [jid, bookmark] : settings.bookmarkedRooms) {
        if (!bookmark.showAvatars) {
            roomsOff.insert(jid.toLowerCase());
        }
    }
    std::lock_guard<Mutex> lock(avatarGateMutex_);
    avatarGateOn_ = settings.avatarsEnable;
    roomsWithoutAvatars_ = std::move(roomsOff);
}

bool MainForm::avatarsEnabled(const String& jid) {
    const String bare = NormalizeJid(jid);
    std::lock_guard<Mutex> lock(avatarGateMutex_);
    return avatarGateOn_ && roomsWithoutAvatars_.count(bare) == 0;
}

String MainForm::storeAvatar(const String& base64) {
    return StoreAvatar(base64);
}

// --- The own picture at log-in ---

void MainForm::announceOwnAvatar(const String& hash) {
    client_.SetAvatarHash(hash);
    sendPresence(client_.GetShow(), client_.GetStatusText(), client_.GetPriority());
}

void MainForm::requestOwnAvatar(const String& hash) {
    refreshAvatarGate();
    client_.RequestOwnVCard();
    duties_.pendingAvatars()[NormalizeJid(client_.BareJid())] = hash;
    shared_.lastAvatarRequest = clock_.nowMs();
}

void MainForm::announceOwnHash(const String& hash) {
    settings.avatarHash = hash;
    settings.avatarHashDate = DateTime::FromSeconds(nowSeconds()).FormatDate();
    saveSettings();
    // The presences already carry it: another would reach every joined room
    // as one more join.
    if (hash != client_.GetAvatarHash()) {
        announceOwnAvatar(hash);
    }
}

// --- Targets ---

String MainForm::vCardTarget(const String& jid) const {
    const String bare = NormalizeJid(jid);
    return joinedRooms_.count(bare) != 0 ? jid : bare;
}

bool MainForm::isOwnTarget(const String& target) {
    return target.isEmpty() || target == NormalizeJid(client_.BareJid());
}

RosterItemInfo* MainForm::vCardSubject(const String& target) {
    auto room = joinedRooms_.find(NormalizeJid(target));
    if (room != joinedRooms_.end()) {
        auto occupant = room->second->occupants.find(target);
        return occupant == room->second->occupants.end() ? nullptr : occupant->second.get();
    }
    return findContact(target);
}

// --- Fetching pictures ---

void MainForm::requestAvatar(RosterItemInfo* contact) {
    if (contact == nullptr || !settings.avatarsEnable || PicturelessAddress(contact->jid) ||
        contact->avatarHash.isEmpty()) {
        return;
    }
    const String& hash = contact->avatarHash;
    const RoomBookmark* bookmark =
        FindRoomBookmark(settings.bookmarkedRooms, NormalizeJid(contact->jid));
    if ((bookmark != nullptr && !bookmark->showAvatars) || !IsPictureHash(hash) ||
        HasAvatarImage(hash) != 0) {
        return;
    }
    // Keyed as the answer's target will be, so the answer finds it.
    const String target = vCardTarget(contact->jid);
    std::map<String, String>& pending = duties_.pendingAvatars();
    if (pending.count(target) != 0 || IsBadAvatar(target, hash) != 0) {
        return;
    }
    refreshAvatarGate();
    pending[target] = hash;
    client_.RequestVCard(target);
    shared_.lastAvatarRequest = clock_.nowMs();
}

// --- Answers ---

void MainForm::rpcOnXmppVCard(RpcCall& call) {
    const String jid = call.popString();
    XmlElement vCard = call.popXml();
    const String hash = call.popString();
    const String target = vCardTarget(jid);
    const bool own = isOwnTarget(target);
    const bool occupant = joinedRooms_.count(NormalizeJid(target)) != 0;

    if (settings.avatarsEnable) {
        std::map<String, String>& pending = duties_.pendingAvatars();
        if (hash.isEmpty() && !occupant && pending.count(target) != 0 &&
            !vCard.Child("PHOTO", kVCardNamespace)
                 .Child("BINVAL", kVCardNamespace)
                 .Text()
                 .isEmpty()) {
            // A picture the store could not decode: fetching it again would
            // bring the same bytes.
            SetBadAvatar(target, pending[target]);
            pending.erase(target);
        }
        if (!hash.isEmpty() && !target.isEmpty()) {
            if (!occupant) {
                DropEmptyAvatarImage(hash);
                if (AvatarHashForJid(target) != hash) {
                    SetAvatarHash(target, hash);
                }
                auto asked = pending.find(target);
                if (asked != pending.end()) {
                    if (asked->second == hash) {
                        ClearBadAvatar(target);
                    } else {
                        SetBadAvatar(target, asked->second);
                    }
                }
            }
            pending.erase(target);
        }
        if (own) {
            announceOwnHash(hash);
            pending.erase(NormalizeJid(client_.BareJid()));
        }
        refreshContact(vCardSubject(target));
    }

    if ((target != vCardTargetJid_ && !own) || !vCardAnswer_.take()) {
        return;
    }
    showVCard(target, own, vCard.View());
}

void MainForm::showVCard(const String& target, bool own, XmlView card) {
    StopWaitPopup();
    vCardForm_.reset();
    vCardForm_ =
        std::make_unique<VCardForm>(getFormManager(), &commandSink_, own ? kPublishVCardCommand : 0,
                                    target, card, own ? 0 : kSavePictureCommand);
    Screen* back = this;
    if (!own && contactInfoForm_ != nullptr) {
        back = contactInfoForm_.get();
    }
    vCardForm_->show(back);
}

void MainForm::rpcOnXmppVCardError(RpcCall& call) {
    const String jid = call.popString();
    XmlElement error = call.popXml();
    const String target = vCardTarget(jid);
    const bool own = isOwnTarget(target);
    std::map<String, String>& pending = duties_.pendingAvatars();
    auto asked = pending.find(own ? NormalizeJid(client_.BareJid()) : target);
    if (asked != pending.end()) {
        // The fetch is over: the same request would bring the same error.
        if (!own) {
            SetBadAvatar(target, asked->second);
        }
        pending.erase(asked);
    }
    if ((target != vCardTargetJid_ && !own) || !vCardAnswer_.take()) {
        return;
    }
    if (!error.Child("item-not-found", kStanzasNamespace).IsEmpty()) {
        // Servers answer so for an account that has no vCard yet: the own
        // is an empty one to fill in, a contact's an empty card that says
        // none is published.
        static const String empty("<vCard xmlns='vcard-temp'/>");
        XmlView card;
        card.Init(empty.c_str(), 0, empty.length());
        showVCard(target, own, card);
        return;
    }
    StopWaitPopup();
    showVCardError(target, error.View());
}

void MainForm::rpcOnXmppVCardUpdateError(RpcCall& call) {
    const String jid = call.popString();
    XmlElement error = call.popXml();
    showVCardError(jid, error.View());
}

void MainForm::showVCardError(const String& jid, XmlView error) {
    vCardErrorForm_.reset();
    vCardErrorForm_ = std::make_unique<InfoForm>(
        getFormManager(), GetLangString(kXmppErrorNotice) + " " + jid, error);
    vCardErrorForm_->show(this);
}

// --- The own vCard ---

void MainForm::publishOwnVCard(const String& text) {
    client_.PublishVCard(text);
    if (!settings.avatarsEnable) {
        return;
    }
    XmlView card;
    card.Init(text.c_str(), 0, text.length());
    const String picture =
        card.Child("PHOTO", kVCardNamespace).Child("BINVAL", kVCardNamespace).Text();
    announceOwnHash(picture.isEmpty() ? String() : StoreAvatar(picture));
}

// --- Screens ---

void MainForm::openContactInfo(RosterItemInfo* contact) {
    if (contact == nullptr) {
        return;
    }
    Screen* back = getFormManager()->current();
    contactInfoForm_.reset();
    contactInfoForm_ = std::make_unique<ContactInfoForm>(getFormManager(), contact, &commandSink_,
                                                         kContactInfoMenuCommand);
    contactInfoForm_->show(back);
}

// --- Saving a picture ---

// The folder browser starts at the folder of the last file saved or sent,
// with that folder's last part selected.
void MainForm::choosePictureFolder(int answer) {
    const String& last = settings.defaultDir;
    const int cut = last.length() > 1 ? last.lastIndexOf(u'/', last.length() - 2) : -1;
    const String folder = cut < 0 ? String() : last.substring(0, cut + 1);
    const String name = cut < 0 ? last : last.substring(cut + 1);
    Screen* back = getFormManager()->current();
    pictureBrowser_.reset();
    pictureBrowser_ = std::make_unique<FileBrowserForm>(getFormManager(), folder, name, true,
                                                        &commandSink_, answer, kSaveText);
    pictureBrowser_->show(back);
}

void MainForm::leavePictureBrowser() {
    if (pictureBrowser_ != nullptr) {
        pictureBrowser_->goBack();
    }
}

// A copy of the contact's picture as received, named after the contact,
// with the extension its bytes call for.
void MainForm::saveAvatarFile() {
    const RosterItemInfo* contact = infoContact();
    if (contact != nullptr && pictureBrowser_ != nullptr) {
        const String hash =
            contact->avatarHash.isEmpty() ? AvatarHashForJid(contact->jid) : contact->avatarHash;
        // The hash came from a peer: only a real hash may name a file.
        if (IsPictureHash(hash)) {
            const String source = TheAvatarStore().originPath(hash);
            const String target = pictureBrowser_->chosenPath() + SafeFileName(contact->jid) +
                                  PictureExtension(source);
            FileCopy(source, target);
        }
    }
    leavePictureBrowser();
}

// --- Commands ---

bool MainForm::handleVCardCommand(int id) {
    switch (id) {
        case kOwnVCardCommand:
        case kContactVCardCommand: {
            String address;
            if (id == kContactVCardCommand) {
                // The page keeps only the JID: the record may be gone.
                if (contactInfoForm_ == nullptr) {
                    return true;
                }
                RosterItemInfo* contact = vCardSubject(vCardTarget(contactInfoForm_->jid()));
                if (contact == nullptr) {
                    return true;
                }
                address = contact->jid;
            }
            refreshAvatarGate();
            if (address.isEmpty()) {
                client_.RequestOwnVCard();
            } else {
                client_.RequestVCard(address);
            }
            vCardTargetJid_ = address.isEmpty() ? String() : vCardTarget(address);
            ShowWaitPopup(getFormManager(), &commandSink_, GetLangString(kVCardWaitNotice),
                          String(), kCancelVCardCommand, 0, vCardAnswer_);
            return true;
        }
        case kCancelVCardCommand:
            StopWaitPopup();
            vCardAnswer_.drop();
            activate();
            return true;
        case kSaveAvatarCommand:
        case kSavePictureCommand:
            choosePictureFolder(id == kSaveAvatarCommand ? kAvatarFolderChosen
                                                         : kPhotoFolderChosen);
            return true;
        case kAvatarFolderChosen:
            saveAvatarFile();
            return true;
        case kPhotoFolderChosen:
            if (vCardForm_ != nullptr && pictureBrowser_ != nullptr) {
                vCardForm_->savePhoto(pictureBrowser_->chosenPath() +
                                      SafeFileName(vCardForm_->subject()));
            }
            leavePictureBrowser();
            return true;
        case kPublishVCardCommand:
            if (vCardForm_ != nullptr && vCardForm_->isEditMode()) {
                publishOwnVCard(vCardForm_->buildVCard());
            }
            activate();
            return true;
        default:
            return false;
    }
}
