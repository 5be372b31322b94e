#pragma once

#include <memory>

#include "gui/EditField.h"
#include "gui/Form.h"
#include "gui/PictureWidget.h"

class Image;

// Asks the user for the characters of a CAPTCHA picture before a login is
// tried again: the picture, then one entry line that is active at once. The
// left soft key sends the command; the owner reads token and answer. The
// token and the answer are secrets of the login: neither is shown anywhere
// but the entry line, nor logged. UI thread only.
class CaptchaForm : public Form {
  public:
    // picture may be null (nothing could be fetched); the form keeps it.
    CaptchaForm(FormManager* formManager, const String& token, std::unique_ptr<Image> picture,
                CommandListener* listener, int command);
    ~CaptchaForm() override;

    String token() const { return token_; }
    // As typed, blanks included.
    String answer() { return answer_.getText(); }

  private:
    std::unique_ptr<Image> image_;
    PictureWidget picture_;
    EditField answer_;
    String token_;
};
