/*
 * Lets the user rename one map object and pick its colour, with the widgets filled once from the
 * object in the constructor. The object is only read here: edits leave through signals wired
 * straight from the line edit and the combo, and the final values are fetched with editedName()
 * and selectedColorName(). Filling comes before connecting, so opening the dialog reports no
 * change. yes() and cancel() both end in doneRequest, with 0 for a usable name and -1 for cancel.
 */
#include "emap/widget_emap_modify_object.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "emap/kvemap.h"
#include "emap/kvemapcolors.h"
#include "widgets/kvcombobox.h"
#include "widgets/model_msghelper.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// The combo's entries: fixed English texts that are valid colour names, and the stored name of
// each.
struct ComboEntry
{
    const char* text;
    const char* name;
};
// Qt makes the first item added to an empty combo current, so Red is what shows when the object's
// colour matches no entry.
constexpr ComboEntry kEntries[] = { { "Red", "red" }, { "Green", "green" }, { "Gray", "gray" },
    { "Black", "black" }, { "Yellow", "yellow" }, { "Blue", "blue" }, { "White", "white" } };

constexpr int kEmptyNameText = 9354;

} // namespace

Widget_emap_modify_object::Widget_emap_modify_object(KVEmapObject* object, QWidget* parent)
    : Widget_DialogBase(parent)
{
    setObjectName(QStringLiteral("Widget_emap_modify_object"));
    setFixedSize(400, 300);

    m_objectNamelable = new QLabel(QStringLiteral("TextLabel"), this);
    m_objectNamelable->setObjectName(QStringLiteral("m_objectNamelable"));
    m_objectname_edit = new QLineEdit(this);
    m_objectname_edit->setObjectName(QStringLiteral("m_objectname_edit"));
    m_linkLanle = new QLabel(QStringLiteral("TextLabel"), this);
    m_linkLanle->setObjectName(QStringLiteral("m_linkLanle"));
    auto* nameForm = new QFormLayout;
    nameForm->setVerticalSpacing(20);
    nameForm->addRow(m_objectNamelable, m_objectname_edit);
    nameForm->addRow(m_linkLanle);

    m_listWidget = new QListWidget(this);
    m_listWidget->setObjectName(QStringLiteral("listWidget"));

    m_colorLable = new QLabel(QStringLiteral("TextLabel"), this);
    m_colorLable->setObjectName(QStringLiteral("m_colorLable"));
    m_comboBox = new KvComboBox(this);
    m_comboBox->setObjectName(QStringLiteral("m_comboBox"));
    m_comboBox->setMinimumWidth(50);
    m_comboBox->setMaximumWidth(120);
    // Each item carries the stored name as its data, for findData() and selectedColorName(). The
    // icon name is built from it too: "red" asks for "red-color".
    for (const ComboEntry& entry : kEntries) {
        const QString name = QLatin1String(entry.name);
        m_comboBox->addItem(QIcon(Model_ServiceLocator::iconPath(name + QStringLiteral("-color"))),
            QLatin1String(entry.text), name);
    }
    auto* colorForm = new QFormLayout;
    colorForm->addRow(m_colorLable, m_comboBox);

    m_yes = new QPushButton(KVLanguage::text(1490), this);
    m_yes->setObjectName(QStringLiteral("pushButton"));
    m_yes->setFixedSize(75, 23);
    m_cancel = new QPushButton(KVLanguage::text(1491), this);
    m_cancel->setObjectName(QStringLiteral("pushButton_2"));
    m_cancel->setMaximumSize(75, 23);
    auto* buttons = new QHBoxLayout;
    buttons->addItem(new QSpacerItem(158, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->addWidget(m_yes);
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(nameForm);
    layout->addWidget(m_listWidget);
    layout->addLayout(colorForm);
    layout->addLayout(buttons);

    if (object) {
        // Ids for the name, link and colour labels, in that order. A type other than the two below
        // leaves zeros, and the labels keep their "TextLabel" text.
        int labels[3] = { 0, 0, 0 };
        if (object->Type == KVEmapObject::Channel)
            labels[0] = 1218, labels[1] = 1219, labels[2] = 1220;
        else if (object->Type == KVEmapObject::HotRegion)
            labels[0] = 1221, labels[1] = 1222, labels[2] = 1223;
        if (labels[0]) {
            m_objectNamelable->setText(KVLanguage::text(labels[0]));
            m_linkLanle->setText(KVLanguage::text(labels[1]));
            m_colorLable->setText(KVLanguage::text(labels[2]));
        }
        m_objectname_edit->setText(object->Name);
        // Stored names are language-independent; a language text stored by an older client is
        // recognised too, so its colour is kept when the user only renames.
        const int current = m_comboBox->findData(KVEmapColors::nameOf(object->ColorName));
        // findData() gives -1 for a colour outside the list; the combo then keeps its entry
        // instead of becoming empty.
        if (current >= 0)
            m_comboBox->setCurrentIndex(current);
        auto* item = new QListWidgetItem(object->Name, m_listWidget);
        // Without Qt::ItemIsEnabled the user can't change the tick on this row.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        item->setSizeHint(QSize(item->sizeHint().width(), 20));
    }

    connect(m_comboBox, &QComboBox::currentTextChanged, this, &Widget_emap_modify_object::textColorChange);
    // textEdited fires for typing only, so a setText() is not reported as a rename; textChanged
    // below fires for both and keeps the button in step.
    connect(m_objectname_edit, &QLineEdit::textEdited, this, &Widget_emap_modify_object::objectNameChange);
    connect(m_objectname_edit, &QLineEdit::textChanged, this, &Widget_emap_modify_object::updateYesButton);
    connect(m_yes, &QPushButton::clicked, this, &Widget_emap_modify_object::yes);
    connect(m_cancel, &QPushButton::clicked, this, &Widget_emap_modify_object::cancel);
    // The name was set before the connection existed, so the first state is worked out here;
    // without an object the edit is empty and the button starts disabled.
    updateYesButton();
}

// Returns the text untrimmed; only the emptiness checks trim, so " Gate " passes them and comes
// back with its blanks.
QString Widget_emap_modify_object::editedName() const
{
    return m_objectname_edit->text();
}

QString Widget_emap_modify_object::selectedColorName() const
{
    return m_comboBox->currentIndex() < 0 ? QString() : m_comboBox->currentData().toString();
}

void Widget_emap_modify_object::updateYesButton()
{
    m_yes->setEnabled(!m_objectname_edit->text().trimmed().isEmpty());
}

// Checks the name again because this slot is public and can be called while the button is
// disabled.
void Widget_emap_modify_object::yes()
{
    // An object without a name could not be told apart on the map.
    if (m_objectname_edit->text().trimmed().isEmpty()) {
        if (Model_MsgHelper* helper = Model_MsgHelper::instance())
            helper->showMessage(KVLanguage::text(kEmptyNameText));
        m_objectname_edit->setFocus();
        return;
    }
    emit doneRequest(ResultType(0), nullptr);
}

void Widget_emap_modify_object::cancel()
{
    emit doneRequest(ResultType(-1), nullptr);
}
