#include "screens/XDataForm.h"

#include <memory>

#include "foundation/Encoding.h"
#include "foundation/StringUtil.h"
#include "foundation/XmlView.h"
#include "gui/CheckItem.h"
#include "gui/EditField.h"
#include "gui/LangTable.h"
#include "gui/ListPanel.h"
#include "gui/RichLabel.h"
#include "gui/TextBox.h"
#include "screens/LinkOpener.h"
#include "screens/XDataField.h"
#include "xmpp/Namespaces.h"

namespace {

constexpr int RemoveAccountText = 136;
constexpr int DoneText = 2;
// What of a service's title and of each of its instructions fits the screen.
constexpr int TitleUnitsShown = 80;
constexpr int InstructionUnitsShown = 400;
const char* const JumpNamespace = "zelvorant:goto-disco-node";

// Applies one colour attribute of the form's appearance element when set.
void ApplyColour(XmlView custom, const char* attribute, Form& form,
                 void (WidgetHost::*setter)(int)) {
    String value = custom.Attribute(attribute);
    if (!value.isEmpty()) {
        (form.*setter)(static_cast<int>(ParseColor(value) & 0xFFFFFF));
    }
}

}  // namespace

XDataForm::XDataForm(FormManager* formManager, const String& title, const String& from,
                     XmlView element, CommandListener* listener, int jumpCommand)
    : Form(formManager), title_(OutsideText(title, TitleUnitsShown)), from_(from) {
    getContentPanel()->setOwnsChildren(true);
    setCommandListener(listener);
    setSelectionColor(0xD6D9E5);
    setBackgroundColor(0xFFFFFF);
    setSelectedTextColor(0x000000);
    setTextColor(0x000000);
    if (element.Namespace() == String(kDataFormsNamespace)) {
        readDataForm(element, jumpCommand);
    } else {
        XmlView x = element.Child("x", kDataFormsNamespace);
        if (!x.IsEmpty()) {
            readDataForm(x, jumpCommand);
        } else {
            legacy_ = true;
            readLegacy(element);
        }
    }
    setTitle(title_, nullptr);
    if (!instructions_.isEmpty()) {
        auto box = std::make_unique<TextBox>();
        box->initWithHostFont(this, instructions_ + "\n", 0, true);
        insertContent(0, box.release());
    }
    checkTextPage();
}

XDataForm::~XDataForm() = default;

void XDataForm::readDataForm(XmlView form, int jumpCommand) {
    String title = form.Child("title", kDataFormsNamespace).Text();
    if (!title.isEmpty()) {
        title_ = OutsideText(title, TitleUnitsShown);
    }
    XmlView child;
    form.ResetChildCursor();
    // One browser window at most, whatever the number of automatic pages.
    bool pageOpened = false;
    while (form.NextChild(child)) {
        if (child.Is("field", kDataFormsNamespace)) {
            auto field = std::make_unique<XDataField>();
            field->fromXml(this, child, -1, OpenLinkCommand, CollapseCommand);
            addContent(field.release());
            String page = child.Child("value", kDataFormsNamespace).Text();
            if (!pageOpened && child.Attribute("auto") == String("yes") && !page.isEmpty()) {
                pageOpened = OpenFormLink(page) == 0;
            }
        } else if (child.Is("instructions", kDataFormsNamespace)) {
            instructions_ += OutsideText(child.Text(), InstructionUnitsShown) + "\n";
        } else if (child.Is("item", kDataFormsNamespace)) {
            auto field = std::make_unique<XDataField>();
            field->fromXml(this, child.Child("field", kDataFormsNamespace), XDataFixed,
                           OpenLinkCommand, CollapseCommand);
            addContent(field.release());
        }
    }
    // After the fields: their rich texts keep the default text colours, the
    // selection and background colours reach every row when it paints.
    XmlView custom = AppearanceElement(form);
    if (!custom.IsEmpty()) {
        ApplyColour(custom, "fg_color_sel", *this, &WidgetHost::setSelectedTextColor);
        ApplyColour(custom, "fg_color_unsel", *this, &WidgetHost::setTextColor);
        ApplyColour(custom, "bg_color_sel", *this, &WidgetHost::setSelectionColor);
        ApplyColour(custom, "bg_color_unsel", *this, &WidgetHost::setBackgroundColor);
    }
    XmlView jump = form.Child("cmd", JumpNamespace);
    if (!jump.IsEmpty()) {
        gotoJid_ = jump.Attribute("jid");
        gotoNode_ = jump.Attribute("node");
        if (jumpCommand != 0) {
            setSoftKeyText(jumpCommand, DoneText, SoftKeyKind::Command);
        }
    }
}

void XDataForm::readLegacy(XmlView query) {
    XmlView child;
    query.ResetChildCursor();
    const String ns = query.Namespace();
    while (query.NextChild(child)) {
        if (child.Namespace() != ns) {
            continue;
        }
        String name = child.LocalName();
        if (name == String("instructions")) {
            instructions_ = OutsideText(child.Text(), InstructionUnitsShown) + "\n";
        } else if (name == String("unregister") || name == String("registered")) {
            auto box = std::make_unique<CheckItem>();
            box->init(this, GetLangString(RemoveAccountText), false);
            addContent(box.release());
        } else {
            auto edit = std::make_unique<EditField>();
            edit->init(this, name, child.Text(), 0, 1);
            addContent(edit.release());
        }
    }
}

void XDataForm::checkTextPage() {
    for (int i = contentCount() - 1; i >= 0; --i) {
        Widget* item = getContent(i);
        bool text = item->isKindOf(WidgetType::TextBox);
        if (!text && item->isKindOf(WidgetType::RichLabel)) {
            auto* label = static_cast<RichLabel*>(item);
            text = !label->hasLinks() && !label->isCollapsed();
        }
        if (!text) {
            return;
        }
    }
    textPage_ = true;
    setContentPaging(true);
    setContentVAlign(1);
    for (int i = 0; i < contentCount(); ++i) {
        Widget* item = getContent(i);
        if (item->isKindOf(WidgetType::RichLabel)) {
            static_cast<RichLabel*>(item)->setNoBackground(true);
        }
    }
}

Widget* XDataForm::getContent(int index) const {
    Widget* item = Form::getContent(index);
    if (item != nullptr && item->isKindOf(WidgetType::XDataField)) {
        return static_cast<XDataField*>(item)->widget();
    }
    return item;
}

NativeEdit* XDataForm::editAt(int index) {
    return EditableField(getContent(index));
}

String XDataForm::submitXml() {
    if (!legacy_) {
        String xml("<x xmlns='jabber:x:data' type='submit'>");
        for (int i = contentCount() - 1; i >= 0; --i) {
            Widget* item = Form::getContent(i);
            if (item->isKindOf(WidgetType::XDataField)) {
                xml += static_cast<XDataField*>(item)->toXml();
            }
        }
        return xml + "</x>";
    }
    String xml;
    for (int i = contentCount() - 1; i >= 0; --i) {
        Widget* item = Form::getContent(i);
        if (item->isKindOf(WidgetType::EditField)) {
            auto* edit = static_cast<EditField*>(item);
            String name = XmlEscape(edit->caption());
            xml += String("<") + name + ">" + XmlEscape(edit->getText()) + "</" + name + ">";
        } else if (item->isKindOf(WidgetType::CheckItem) &&
                   static_cast<CheckItem*>(item)->isChecked()) {
            return String("<remove/>");
        }
    }
    return xml;
}

int XDataForm::onCommand(int id) {
    if (id == CollapseCommand || id == OpenLinkCommand) {
        Widget* item = getContent(selectedIndex());
        if (item == nullptr || !item->isKindOf(WidgetType::RichLabel)) {
            return 0;
        }
        auto* label = static_cast<RichLabel*>(item);
        if (id == CollapseCommand) {
            label->setCollapsed(!label->isCollapsed());
        } else if (label->hasLinks()) {
            OpenFormLink(label->getLinks().front());
        }
        return 0;
    }
    return Form::onCommand(id);
}
