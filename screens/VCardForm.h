#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/XmlView.h"
#include "gui/Form.h"
#include "screens/FileBrowserForm.h"
#include "screens/FormCommandSink.h"

class Image;
class PictureWidget;
class TextBox;

// What a received vCard holds for the form: the text of each field by its
// number (1 to 17; 0 unused) and the photo's bytes as decoded from Base64.
struct VCardValues {
    static constexpr int FieldCount = 18;
    String fields[FieldCount];
    std::vector<uint8_t> photo;
};

// Reads the fields and the photo bytes of a "vcard-temp" element. Outside
// bytes: anything that is not the expected text reads as empty.
VCardValues ReadVCard(XmlView card);

// A contact's card as labelled rows with the photo below them. In view mode
// (no publish command) only the filled fields show and the photo may be
// handed to the owner for saving; in edit mode (the own card) every field is
// an edit row, a photo can be chosen from a picture file or removed, and the
// owner publishes buildVCard() after the publish command. UI thread only.
class VCardForm : public Form {
  public:
    static constexpr int RemovePhoto = 250;
    static constexpr int ChoosePhoto = 251;
    static constexpr int OpenMenu = 252;
    static constexpr int PhotoChosen = 253;
    static constexpr int Publish = 254;
    static constexpr int LargestDirectPhoto = 40960;
    static constexpr int ThumbnailSide = 96;

    VCardForm(FormManager* formManager, CommandListener* target, int publishCommand,
              const String& titleName, XmlView card, int savePhotoCommand);
    ~VCardForm() override;

    // The vCard XML of the edit rows and the current photo.
    String buildVCard();
    // Writes the photo to path, with the extension of its format added
    // unless path ends with it already. Nothing without a photo.
    void savePhoto(const String& path);
    // The edit row's text; "" in view mode.
    String fieldText(int field);
    // 0 when the file became the photo, -1 otherwise.
    int loadPhoto(const String& path);
    void freePhoto();

    bool isEditMode() const { return publishCommand_ != 0; }
    // Whose card it is, as the title names it.
    const String& subject() const { return subject_; }
    bool hasPhoto() const { return !photo_.empty(); }
    Image* photoImage() const { return image_.get(); }
    String note() const;
    String sizeText() const;
    FileBrowserForm* browser() const { return browser_.get(); }
    // The content index of the field's edit row; -1 when none.
    int rowOf(int field) const { return rows_[field]; }
    int pictureIndex() const { return pictureIndex_; }

    int onCommand(int id) override;

  private:
    void addFieldRow(const String& label, const String& value, int field);
    void showPhoto(std::unique_ptr<Image> image, std::vector<uint8_t> bytes);
    void choosePhoto();
    void openMenu();
    void openBrowser();

    CommandListener* const target_;
    const int publishCommand_;
    const int savePhotoCommand_;
    const String subject_;
    int rows_[VCardValues::FieldCount];
    TextBox* note_ = nullptr;  // owned by the content panel, as every row
    PictureWidget* picture_ = nullptr;
    int pictureIndex_ = -1;
    TextBox* size_ = nullptr;
    std::unique_ptr<Image> image_;
    std::vector<uint8_t> photo_;
    std::unique_ptr<FileBrowserForm> browser_;
    FormCommandSink sink_{*this};
};
