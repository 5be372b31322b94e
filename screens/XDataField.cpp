#include "screens/XDataField.h"

#include <map>

#include "foundation/Encoding.h"
#include "foundation/StringUtil.h"
#include "foundation/XmlView.h"
#include "gui/CheckItem.h"
#include "gui/ChoiceList.h"
#include "gui/EditField.h"
#include "gui/ImageTable.h"
#include "gui/LangTable.h"
#include "gui/MultiChoiceList.h"
#include "gui/RichLabel.h"
#include "gui/RunBuilders.h"
#include "gui/TextBox.h"
#include "gui/WidgetHost.h"
#include "xmpp/Namespaces.h"

namespace {

constexpr int OtherAddressText = 170;
constexpr int EntryImage = 32;
constexpr int PasswordMode = 0x10000;
constexpr int GradientStep = 5;
// What of the service's label of a field or an option, and of its
// description, is shown.
constexpr int LabelUnitsShown = 80;
constexpr int NoteUnitsShown = 300;
const char* const AppearanceNamespace = "zelvorant:appearance";

const char* const Keywords[] = {"boolean",     "fixed",      "hidden",
                                "jid-multi",   "jid-single", "list-multi",
                                "list-single", "text-multi", "text-private"};

String ValueElement(const String& value) {
    return String("<value>") + XmlEscape(value) + "</value>";
}

bool IsInnerKind(const Widget& widget) {
    for (int kind : {WidgetType::EditField, WidgetType::MultiChoiceList, WidgetType::ChoiceList,
                     WidgetType::TextBox, WidgetType::CheckItem, WidgetType::RichLabel}) {
        if (widget.isKindOf(kind)) {
            return true;
        }
    }
    return false;
}

// The link a link word opens: blanks around it and one trailing '.' or ','
// (the sentence's, not the address's) left out.
String LinkTarget(const String& word) {
    String link = word.trim();
    while (!link.isEmpty() && (link.charAt(0) == u'\n' || link.charAt(0) == u'\r')) {
        link = link.substring(1);
    }
    while (!link.isEmpty() &&
           (link.charAt(link.length() - 1) == u'\n' || link.charAt(link.length() - 1) == u'\r')) {
        link = link.substring(0, link.length() - 1);
    }
    link = link.trim();
    if (link.endsWith(".") || link.endsWith(",")) {
        link = link.substring(0, link.length() - 1);
    }
    return link;
}

// A value of the appearance element's table, or fallback.
int Lookup(const String& value, const std::map<String, int>& table, int fallback) {
    auto found = table.find(value);
    return found != table.end() ? found->second : fallback;
}

}  // namespace

XDataFieldType ParseFieldType(const String& keyword) {
    for (int i = 0; i < 9; ++i) {
        if (keyword == String(Keywords[i])) {
            return static_cast<XDataFieldType>(i + 1);
        }
    }
    return XDataText;
}

XmlView AppearanceElement(XmlView parent) {
    return parent.Child("custom", AppearanceNamespace);
}

XDataField::~XDataField() = default;

void XDataField::fromXml(WidgetHost* host, XmlView field, int typeOverride, int linkCommand,
                         int collapseCommand) {
    Widget::attach(host);
    linkCommand_ = linkCommand;
    collapseCommand_ = collapseCommand;
    type_ = typeOverride > 0 ? static_cast<XDataFieldType>(typeOverride)
                             : ParseFieldType(field.Attribute("type"));
    var_ = field.Attribute("var");
    String label = OutsideText(field.Attribute("label"), LabelUnitsShown);
    String description =
        OutsideText(field.Child("desc", kDataFormsNamespace).Text(), NoteUnitsShown);
    std::vector<XDataOption> options;
    std::vector<String> values;
    XmlView child;
    field.ResetChildCursor();
    while (field.NextChild(child)) {
        if (child.Is("option", kDataFormsNamespace)) {
            options.emplace_back(OutsideText(child.Attribute("label"), LabelUnitsShown),
                                 child.Child("value", kDataFormsNamespace).Text());
        } else if (child.Is("value", kDataFormsNamespace)) {
            values.push_back(child.Text());
        }
    }
    String first = values.empty() ? String() : values.front();

    auto edit = [&](int mode, int lines) {
        auto widget = std::make_unique<EditField>();
        widget->init(host, label, first, mode, lines);
        if (!description.isEmpty()) {
            widget->setNote(description);
        }
        inner_ = std::move(widget);
    };
    switch (type_) {
        case XDataBoolean: {
            auto box = std::make_unique<CheckItem>();
            box->init(host, label, first == String("true") || first == String("1"));
            inner_ = std::move(box);
            break;
        }
        case XDataFixed:
            inner_ = buildFixedLabel(host, field, first);
            break;
        case XDataHidden: {
            hiddenValue_ = first;
            auto box = std::make_unique<TextBox>();
            box->initWithHostFont(host, String(), 0, true);
            inner_ = std::move(box);
            break;
        }
        case XDataListSingle: {
            auto list = std::make_unique<ChoiceList>();
            list->init(host, label);
            for (int i = 0; i < static_cast<int>(options.size()); ++i) {
                list->insertItem(i, options[i].value, options[i].label);
            }
            list->select(first);
            if (!description.isEmpty()) {
                list->setNote(description);
            }
            inner_ = std::move(list);
            break;
        }
        case XDataListMulti:
        case XDataJidMulti: {
            auto list = std::make_unique<MultiChoiceList>();
            list->init(host, label);
            for (int i = 0; i < static_cast<int>(options.size()); ++i) {
                bool checked = false;
                for (const String& value : values) {
                    checked = checked || value == options[i].value;
                }
                list->insertOption(i, options[i].value, options[i].label, checked);
            }
            list->updateSummary();
            if (type_ == XDataJidMulti) {
                list->addItem(String(">..."), GetLangString(OtherAddressText) + " JID ...",
                              GetImage(EntryImage));
            }
            if (!description.isEmpty()) {
                list->setNote(description);
            }
            inner_ = std::move(list);
            break;
        }
        case XDataTextMulti:
            edit(0, 3);
            break;
        case XDataTextPrivate:
            edit(PasswordMode, 1);
            break;
        default:
            edit(0, 1);
            break;
    }
}

std::unique_ptr<RichLabel> XDataField::buildFixedLabel(WidgetHost* host, XmlView field,
                                                       const String& text) const {
    Font normal = host->getFont();
    int style = normal.style();
    int size = normal.size();
    auto selectedColour = static_cast<uint32_t>(host->getSelectedTextColor());
    auto colour = static_cast<uint32_t>(host->getTextColor());
    int align = Label::AlignCentre;
    int limit = 0;
    bool detect = false;
    XmlView custom = AppearanceElement(field);
    if (!custom.IsEmpty()) {
        align = Lookup(custom.Attribute("align"),
                       {{"left", Label::AlignLeft},
                        {"center", Label::AlignCentre},
                        {"right", Label::AlignRight}},
                       align);
        size = Lookup(
            custom.Attribute("font_size"),
            {{"small", Font::SizeSmall}, {"medium", Font::SizeMedium}, {"large", Font::SizeLarge}},
            size);
        style = Lookup(
            custom.Attribute("font_style"),
            {{"plain", Font::StylePlain}, {"bold", Font::StyleBold}, {"italic", Font::StyleItalic}},
            style);
        String colourText = custom.Attribute("color");
        if (!colourText.isEmpty()) {
            colour = selectedColour = static_cast<uint32_t>(ParseColor(colourText) & 0xFFFFFF);
        }
        String collapse = custom.Attribute("collapse_text");
        if (!collapse.isEmpty()) {
            int64_t lines = ParseColor(collapse);
            limit = lines > 0 && lines < 100000 ? static_cast<int>(lines) : 0;
        }
        detect = custom.Attribute("custom_parse") != String("no");
    }
    Font font(normal.face(), style, size);
    TextRun whole(text, font, selectedColour, colour);
    std::vector<TextRun> runs;
    std::vector<String> links;
    if (!detect) {
        runs.push_back(whole);
    } else {
        for (const TextRun& piece : FindLinks(whole)) {
            if (piece.link) {
                runs.push_back(piece);
                links.push_back(LinkTarget(piece.text));
            } else {
                for (const TextRun& styled : ParseMarkup(piece)) {
                    runs.push_back(styled);
                }
            }
        }
    }
    if (!links.empty()) {
        limit = 0;
    }
    auto label = std::make_unique<RichLabel>();
    label->init(host, TextLayout(runs), true, limit, false);
    label->setAlign(align);
    label->setGradientStep(GradientStep);
    if (limit > 0 && label->lineCount() > limit) {
        label->setCollapsed(true);
    }
    int command = 0;
    if (!links.empty()) {
        label->setLinks(links);
        command = linkCommand_;
    } else if (limit > 0) {
        command = collapseCommand_;
    }
    if (command > 0) {
        for (int event : {WidgetEvent::Click, WidgetEvent::Fire, WidgetEvent::AltSelect}) {
            label->setCommand(event, command);
        }
    }
    return label;
}

String XDataField::toXml() const {
    if (var_.isEmpty()) {
        return String();
    }
    String xml = String("<field var='") + XmlEscape(var_) + "'>";
    Widget* inner = inner_.get();
    if (inner == nullptr) {
    } else if (inner->isKindOf(WidgetType::EditField)) {
        xml += ValueElement(static_cast<EditField*>(inner)->getText());
    } else if (inner->isKindOf(WidgetType::MultiChoiceList)) {
        for (const auto& [value, checked] : static_cast<MultiChoiceList*>(inner)->checkedMap()) {
            if (checked) {
                xml += ValueElement(value);
            }
        }
    } else if (inner->isKindOf(WidgetType::ChoiceList)) {
        xml += ValueElement(static_cast<ChoiceList*>(inner)->selectedValue());
    } else if (inner->isKindOf(WidgetType::CheckItem)) {
        xml += ValueElement(static_cast<CheckItem*>(inner)->isChecked() ? "1" : "0");
    }
    if (type_ == XDataHidden) {
        xml += ValueElement(hiddenValue_);
    }
    return xml + "</field>";
}

Widget* XDataField::forwarded() const {
    return inner_ != nullptr && IsInnerKind(*inner_) ? inner_.get() : nullptr;
}

WidgetHost* XDataField::getHost() const {
    Widget* inner = forwarded();
    return inner != nullptr ? inner->getHost() : nullptr;
}

void XDataField::setHost(WidgetHost* host) {
    // Kept here too: the list asks the row, not the inner widget, where it lives.
    host_ = host;
    if (Widget* inner = forwarded()) {
        inner->setHost(host);
    }
}

void XDataField::setCommand(int event, int command) {
    if (Widget* inner = forwarded()) {
        inner->setCommand(event, command);
    }
}

int XDataField::getCommand(int event) const {
    Widget* inner = forwarded();
    return inner != nullptr ? inner->getCommand(event) : 0;
}

int XDataField::fireEvent(int event) {
    Widget* inner = forwarded();
    return inner != nullptr ? inner->fireEvent(event) : 0;
}

void XDataField::penDown(int x, int y) {
    if (Widget* inner = forwarded()) {
        inner->penDown(x, y);
    }
}

void XDataField::penMove(int x, int y) {
    if (Widget* inner = forwarded()) {
        inner->penMove(x, y);
    }
}

void XDataField::penUp(int x, int y) {
    if (Widget* inner = forwarded()) {
        inner->penUp(x, y);
    }
}

void XDataField::keyPressed(int key) {
    if (Widget* inner = forwarded()) {
        inner->keyPressed(key);
    }
}

void XDataField::paint(Canvas& canvas, bool focused) {
    if (Widget* inner = forwarded()) {
        inner->paint(canvas, focused);
    }
}

int XDataField::getHeight() {
    Widget* inner = forwarded();
    return inner != nullptr ? inner->getHeight() : 0;
}

void XDataField::setSize(int width, int height) {
    width_ = width;
    if (Widget* inner = forwarded()) {
        inner->setSize(width, height);
    }
}
