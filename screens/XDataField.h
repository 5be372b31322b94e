#pragma once

#include <memory>
#include <vector>

#include "foundation/String.h"
#include "gui/Widget.h"

class RichLabel;
class XmlView;

// The field types of a data form, by the "type" keyword; every other
// keyword, and none, is a one-line text field.
enum XDataFieldType {
    XDataBoolean = 1,
    XDataFixed = 2,
    XDataHidden = 3,
    XDataJidMulti = 4,
    XDataJidSingle = 5,
    XDataListMulti = 6,
    XDataListSingle = 7,
    XDataTextMulti = 8,
    XDataTextPrivate = 9,
    XDataText = 10,
};

// Exact, case-sensitive comparison with the nine keywords.
XDataFieldType ParseFieldType(const String& keyword);

// One <option>: an empty label shows the value.
struct XDataOption {
    XDataOption(const String& label, const String& value)
        : label(label.isEmpty() ? value : label), value(value) {}
    String Value() const { return value; }

    String label;
    String value;
};

// One field of a data form: the toolkit widget its type calls for (check
// box, rich text, edit, choice list) wrapped so the form's list treats it as
// one row, with the field's var, and the field's part of the answer. Read
// once from the element; what the user changes lives in the inner widget.
// UI thread only.
class XDataField : public Widget {
  public:
    XDataField() = default;
    ~XDataField() override;

    // typeOverride > 0 replaces the "type" attribute; linkCommand and
    // collapseCommand go to a fixed field's rich text (0: none).
    void fromXml(WidgetHost* host, XmlView field, int typeOverride, int linkCommand,
                 int collapseCommand);
    // "<field var='...'>" with the values "</field>"; "" without a var.
    String toXml() const;
    Widget* widget() const { return inner_.get(); }
    XDataFieldType type() const { return type_; }
    const String& var() const { return var_; }

    // The rich text of a fixed field, styled by the appearance element the
    // field may hold; owned by the caller.
    std::unique_ptr<RichLabel> buildFixedLabel(WidgetHost* host, XmlView field,
                                               const String& text) const;

    // Widget: everything but attach, keyRepeated and isKindOf goes to the
    // inner widget.
    WidgetHost* getHost() const override;
    void setHost(WidgetHost* host) override;
    void setCommand(int event, int command) override;
    int getCommand(int event) const override;
    int fireEvent(int event) override;
    void penDown(int x, int y) override;
    void penMove(int x, int y) override;
    void penUp(int x, int y) override;
    void keyPressed(int key) override;
    void keyRepeated(int key) override {}
    void paint(Canvas& canvas, bool focused) override;
    int getHeight() override;
    void setSize(int width, int height) override;
    bool isKindOf(int typeId) const override {
        return typeId == WidgetType::XDataField || Widget::isKindOf(typeId);
    }

  private:
    // The inner widget when it is one of the kinds a field builds.
    Widget* forwarded() const;

    XDataFieldType type_ = XDataText;
    String var_;
    std::unique_ptr<Widget> inner_;
    String hiddenValue_;
    int32_t linkCommand_ = 0;
    int32_t collapseCommand_ = 0;
};

// The appearance element of a parent (a field or the form element): its
// first "custom" child when that child carries the appearance namespace,
// else an empty view.
XmlView AppearanceElement(XmlView parent);
