/*
 * Shows a vCard as rows, lets the own card be edited and turns the rows back into XML. ReadVCard()
 * sorts the received element into numbered fields, the constructor makes a row of each, and
 * buildVCard() collects the texts again by the same numbers through rows_. The photo is kept
 * twice, as the received or loaded bytes for saving and publishing and as a decoded image for the
 * screen; showPhoto() and freePhoto() change both together. A new photo goes from the browser
 * through choosePhoto() and loadPhoto(), and replaces the old one only after every check has
 * passed.
 */
#include "screens/VCardForm.h"

#include <string>

#include "data/Settings.h"
#include "data/SettingsFile.h"
#include "foundation/Base64.h"
#include "foundation/Encoding.h"
#include "foundation/Files.h"
#include "foundation/Folders.h"
#include "foundation/GuiThread.h"
#include "foundation/StringUtil.h"
#include "foundation/WholeFile.h"
#include "gui/Button.h"
#include "gui/EditField.h"
#include "gui/FormManager.h"
#include "gui/Image.h"
#include "gui/LangTable.h"
#include "gui/ListPanel.h"
#include "gui/MenuPanel.h"
#include "gui/PictureWidget.h"
#include "gui/TextBox.h"
#include "gui/TextLayout.h"
#include "xmpp/Namespaces.h"

namespace {

constexpr int TitleText = 278;
constexpr int BackText = 1;
constexpr int CancelText = 4;
constexpr int MenuText = 43;
constexpr int SaveText = 559;
constexpr int PublishText = 6;
constexpr int ChooseText = 517;
constexpr int RemoveText = 518;
constexpr int SelectText = 5;
constexpr int UnusableText = 520;
constexpr int NoneNoteText = 603;
constexpr int DescriptionField = 17;
// What of a field of someone else's card its row shows.
constexpr int ValueUnitsShown = 300;
constexpr int Red = 0xFF0000;

// A field, where it lives in the card, and its row's label; in row order.
struct Field {
    // Indexes VCardValues::fields and rows_, so it must stay below FieldCount; it is not the
    // position on the screen.
    int number;
    const char* parent;  // null: a direct child of vCard
    const char* element;
    int label;
};

// The order here sets the order of the rows, which is why number 6 may stand before 4.
// buildVCard() has its own list of the same names and numbers, so a change to a field has to be
// made in both places.
const Field Fields[] = {
    {1, nullptr, "FN", 261},     {2, nullptr, "NICKNAME", 262}, {3, nullptr, "BDAY", 263},
    {6, "ADR", "STREET", 264},   {7, "ADR", "EXTADD", 265},     {4, "ADR", "LOCALITY", 266},
    {5, "ADR", "REGION", 267},   {9, "ADR", "PCODE", 268},      {8, "ADR", "CTRY", 269},
    {10, "ORG", "ORGNAME", 270}, {11, "ORG", "ORGUNIT", 271},   {12, nullptr, "TITLE", 272},
    {13, nullptr, "ROLE", 273},  {14, "TEL", "NUMBER", 274},    {15, "EMAIL", "USERID", 275},
    {16, nullptr, "URL", 276},   {17, nullptr, "DESC", 277},
};

String SizeLine(size_t bytes) {
    return FormatFileSize(static_cast<int64_t>(bytes));
}

String MimeOf(const std::vector<uint8_t>& bytes) {
    // An empty result means that no known picture format was recognised; loadPhoto() refuses such
    // a file.
    return ImageMimeType(bytes.data(), static_cast<int>(bytes.size()));
}

// The whole file when it has size bytes and can be read; empty otherwise.
std::vector<uint8_t> ReadFileBytes(const String& path, int size) {
    // The size must not be negative; loadPhoto() has already turned away zero and less.
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    FileReader reader;
    if (reader.open(path) != 0) {
        return {};
    }
    int got = 0;
    // One read may return less than asked: a file of 100 bytes can come as 60 and then 40. If the
    // file ends early, the caller gets nothing instead of a half-filled buffer.
    while (got < size) {
        int n = reader.read(bytes.data(), got, size - got);
        if (n <= 0) {
            return {};
        }
        got += n;
    }
    return bytes;
}

}  // namespace

VCardValues ReadVCard(XmlView card) {
    VCardValues values;
    for (const Field& field : Fields) {
        // A field without a parent is looked up in the card itself. A missing parent or element
        // leaves the field's text empty.
        XmlView holder = field.parent != nullptr ? card.Child(field.parent, kVCardNamespace) : card;
        if (holder.IsEmpty()) {
            continue;
        }
        XmlView element = holder.Child(field.element, kVCardNamespace);
        if (!element.IsEmpty()) {
            values.fields[field.number] = element.Text();
        }
    }
    XmlView binval = card.Child("PHOTO", kVCardNamespace).Child("BINVAL", kVCardNamespace);
    String text = binval.IsEmpty() ? String() : binval.Text();
    if (!text.isEmpty()) {
        std::string narrow(text.narrow(), static_cast<size_t>(text.length()));
        // Base64 makes at most 3 bytes of 4 characters, so a buffer of the text's length is ample:
        // 4000 characters give up to 3000 bytes. It is cut to the real count afterwards.
        values.photo.resize(narrow.size() + 1);
        int n = Base64Decode(narrow.data(), values.photo.data(), static_cast<int>(narrow.size()));
        values.photo.resize(static_cast<size_t>(n));
    }
    return values;
}

VCardForm::VCardForm(FormManager* formManager, CommandListener* target, int publishCommand,
                     const String& titleName, XmlView card, int savePhotoCommand)
    : Form(formManager),
      target_(target),
      publishCommand_(publishCommand),
      savePhotoCommand_(savePhotoCommand),
      subject_(titleName) {
    // The rows are made with new and never deleted here; the panel does that.
    getContentPanel()->setOwnsChildren(true);
    String title = GetLangString(TitleText);
    if (!titleName.isEmpty()) {
        title += String(" - ") + titleName;
    }
    setTitle(title, nullptr);
    // Must come before the rows are added. In view mode the entries stay at -1, which tells
    // fieldText() that there is no edit row.
    for (int& row : rows_) {
        row = -1;
    }
    note_ = new TextBox();
    note_->initWithHostFont(this, String(), 0, true);
    note_->setColor(Red);
    // Added first, so the note has content index 0, which choosePhoto() selects to show an error.
    addContent(note_);
    VCardValues values = ReadVCard(card);
    // Photo bytes count as content even when they turn out not to decode below.
    bool blank = values.photo.empty();
    for (const Field& field : Fields) {
        addFieldRow(GetLangString(field.label), values.fields[field.number], field.number);
        blank = blank && values.fields[field.number].isEmpty();
    }
    if (blank && !isEditMode()) {
        // An empty view would look like a card still loading.
        note_->setText(GetLangString(NoneNoteText));
    }
    picture_ = new PictureWidget();
    picture_->init(this, nullptr, isEditMode());
    pictureIndex_ = addContent(picture_);
    size_ = new TextBox();
    size_->init(this, String(), getSmallFont(), 0, true);
    size_->setBordered(isEditMode());
    addContent(size_);
    if (!values.photo.empty()) {
        std::unique_ptr<Image> image =
            Image::fromBytes(values.photo.data(), 0, static_cast<int>(values.photo.size()));
        // A photo that cannot be decoded is dropped: photo_ stays empty, hasPhoto() is false and
        // no save key is offered.
        if (image != nullptr) {
            showPhoto(std::move(image), std::move(values.photo));
        }
    }
    if (isEditMode()) {
        setSoftKeyText(OpenMenu, MenuText, SoftKeyKind::Command);
        setSoftKeyText(ToolkitCommand::GoBack, CancelText, SoftKeyKind::Back);
    } else {
        // Has to follow showPhoto(), as hasPhoto() looks at the bytes stored there.
        if (savePhotoCommand_ != 0 && hasPhoto()) {
            setSoftKeyText(savePhotoCommand_, SaveText, SoftKeyKind::Command);
        }
        setSoftKeyText(ToolkitCommand::GoBack, BackText, SoftKeyKind::Back);
        setContentPaging(true);
    }
}

VCardForm::~VCardForm() {
    if (picture_ != nullptr) {
        // The widget belongs to the content panel and is still alive when the image is freed, so
        // its pointer is cleared first.
        picture_->setImage(nullptr);
    }
    image_.reset();
    browser_.reset();
}

void VCardForm::addFieldRow(const String& label, const String& value, int field) {
    if (isEditMode()) {
        auto* edit = new EditField();
        edit->init(this, label, value, InputMode::Any, field == DescriptionField ? 3 : 1);
        // The index is remembered for edit rows only; the labels of view mode are not read back.
        rows_[field] = addContent(edit);
        return;
    }
    if (value.isEmpty()) {
        return;
    }
    auto colour = static_cast<uint32_t>(getTextColor());
    std::vector<TextRun> runs{
        TextRun(label + " ", getBoldFont(), colour, colour),
        TextRun(OutsideText(value, ValueUnitsShown), getFont(), colour, colour)};
    auto* row = new Label();
    row->init(this, TextLayout(runs), nullptr, true, nullptr, true);
    row->setNoBackground(true);
    addContent(row);
}

String VCardForm::note() const {
    return note_->getText();
}

String VCardForm::sizeText() const {
    return size_->getText();
}

String VCardForm::fieldText(int field) {
    // The range is checked before rows_ is indexed, so 18 or -1 gives an empty text.
    if (field < 0 || field >= VCardValues::FieldCount || rows_[field] < 0) {
        return String();
    }
    Widget* row = getContent(rows_[field]);
    // The cast below is valid only for an edit row.
    if (row == nullptr || !row->isKindOf(WidgetType::EditField)) {
        return String();
    }
    return static_cast<EditField*>(row)->getText();
}

void VCardForm::showPhoto(std::unique_ptr<Image> image, std::vector<uint8_t> bytes) {
    AssertGuiThread();
    // The widget is switched over first, because the next line frees the image it showed until
    // now.
    picture_->setImage(image.get());
    image_ = std::move(image);
    // These are the original file bytes, not a new encoding of the image; savePhoto() and
    // buildVCard() use them unchanged.
    photo_ = std::move(bytes);
    size_->setText(SizeLine(photo_.size()));
}

void VCardForm::freePhoto() {
    AssertGuiThread();
    picture_->setImage(nullptr);
    image_.reset();
    // With no bytes left, buildVCard() leaves out the photo element and the menu no longer offers
    // removal.
    photo_.clear();
    // Nothing shown is left to measure.
    size_->setText(String());
}

int VCardForm::loadPhoto(const String& path) {
    AssertGuiThread();
    int size = FileSize(path);
    if (size <= 0) {
        return -1;
    }
    std::vector<uint8_t> bytes = ReadFileBytes(path, size);
    // Up to showPhoto() nothing of the form is changed, so a refused file leaves the earlier photo
    // in place.
    if (bytes.empty() || MimeOf(bytes).isEmpty()) {
        return -1;
    }
    std::unique_ptr<Image> image = Image::fromBytes(bytes.data(), 0, size);
    if (image == nullptr) {
        return -1;
    }
    showPhoto(std::move(image), std::move(bytes));
    return 0;
}

void VCardForm::savePhoto(const String& path) {
    AssertGuiThread();
    if (photo_.empty()) {
        return;
    }
    // The extension follows the bytes, not the name: PNG data saved as "me" becomes "me.png", and
    // as "me.jpg" it becomes "me.jpg.png". An unrecognised format adds nothing.
    String mime = MimeOf(photo_);
    String extension;
    if (mime == String("image/png")) {
        extension = ".png";
    } else if (mime == String("image/jpeg")) {
        extension = ".jpg";
    } else if (mime == String("image/gif")) {
        extension = ".gif";
    }
    String target = path.endsWith(extension) ? path : path + extension;
    WriteWholeFile(target, std::string(photo_.begin(), photo_.end()));
}

String VCardForm::buildVCard() {
    // The text is escaped, so an ampersand or angle bracket typed by the user cannot break the
    // XML. An empty field is still written, as an empty element.
    auto element = [this](const char* name, int field) {
        return String("<") + name + ">" + XmlEscape(fieldText(field)) + "</" + name + ">";
    };
    String xml("<vCard xmlns='vcard-temp'>");
    xml += element("FN", 1) + element("NICKNAME", 2) + element("BDAY", 3);
    xml += String("<ADR>") + element("LOCALITY", 4) + element("STREET", 6) + element("EXTADD", 7) +
           element("REGION", 5) + element("PCODE", 9) + element("CTRY", 8) + "</ADR>";
    xml += String("<ORG>") + element("ORGNAME", 10) + element("ORGUNIT", 11) + "</ORG>";
    xml += element("TITLE", 12) + element("ROLE", 13);
    xml += String("<TEL>") + element("NUMBER", 14) + "</TEL>";
    xml += String("<EMAIL>") + element("USERID", 15) + "</EMAIL>";
    xml += element("URL", 16) + element("DESC", 17);
    if (!photo_.empty()) {
        // Each 3 bytes become 4 characters, and the spare 8 cover an incomplete last group and a
        // terminator. For 100 bytes this reserves 140, where 136 characters are needed.
        std::string base64(photo_.size() / 3 * 4 + 8, '\0');
        int n = Base64Encode(photo_.data(), base64.data(), static_cast<int>(photo_.size()));
        base64.resize(static_cast<size_t>(n));
        xml += String("<PHOTO><BINVAL>") + String(base64.c_str()) + "</BINVAL>";
        String mime = MimeOf(photo_);
        if (!mime.isEmpty()) {
            xml += String("<TYPE>") + mime + "</TYPE>";
        }
        xml += "</PHOTO>";
    }
    return xml + "</vCard>";
}

void VCardForm::openMenu() {
    MenuPanel* menu = getMenu();
    // The menu is rebuilt at each opening, as the remove entry depends on the photo; without
    // clearing, the buttons would pile up.
    menu->clear();
    AddButtonByIdKey(menu, Publish, PublishText, '1');
    AddButtonByIdKey(menu, ChoosePhoto, ChooseText, '2');
    if (hasPhoto()) {
        AddButtonByIdKey(menu, RemovePhoto, RemoveText, '3');
    }
    showMenu(true, 0, 0);
}

void VCardForm::openBrowser() {
    // Takes away the complaint about the file chosen before.
    note_->setText(String());
    browser_.reset();
    browser_ =
        std::make_unique<FileBrowserForm>(getFormManager(), DirectoryOfPath(settings.defaultDir),
                                          String(), false, &sink_, PhotoChosen, SelectText);
    browser_->show(this);
}

void VCardForm::choosePhoto() {
    String path = browser_ != nullptr ? browser_->chosenPath() : String();
    // A folder is no choice; the form stays as it is.
    if (path.isEmpty() || path.endsWith("/")) {
        return;
    }
    String folder = DirectoryOfPath(path);
    // The settings are written only when the folder differs, and even if the picture is refused
    // afterwards.
    if (folder != settings.defaultDir) {
        settings.defaultDir = folder;
        SaveSettings();
    }
    int size = FileSize(path);
    String file = path;
    bool ok = size > 0;
    // A file of up to 40960 bytes is used as it is. A larger one is first reduced to a PNG
    // thumbnail, with 96 given for both sides, to keep the published card small.
    if (ok && size > LargestDirectPhoto) {
        // The name is fixed and reused each time. That works because loadPhoto() reads the whole
        // file into memory.
        file = ImageCacheFolder() + "avatartmp";
        ok = Image::thumbnailFile(path, file, ThumbnailSide, ThumbnailSide, Image::FormatPng) == 0;
    }
    ok = ok && loadPhoto(file) == 0;
    if (ok) {
        selectContent(pictureIndex_);
    } else {
        note_->setText(GetLangString(UnusableText));
        selectContent(0);
    }
    activate();
}

int VCardForm::onCommand(int id) {
    // Zero means that the owner takes no photos, so it must not match a command. The owner picks
    // the path and calls savePhoto() itself.
    if (savePhotoCommand_ != 0 && id == savePhotoCommand_) {
        if (target_ != nullptr) {
            target_->onCommand(id);
        }
        return 0;
    }
    switch (id) {
        case Publish:
            // Only the command is passed on; the owner then fetches the XML with buildVCard().
            if (target_ != nullptr && publishCommand_ != 0) {
                target_->onCommand(publishCommand_);
            }
            return 0;
        case OpenMenu:
            openMenu();
            return 0;
        case ChoosePhoto:
            openBrowser();
            return 0;
        case RemovePhoto:
            freePhoto();
            RepaintIfCurrent(this);
            return 0;
        case PhotoChosen:
            choosePhoto();
            return 0;
        default:
            return Form::onCommand(id);
    }
}
