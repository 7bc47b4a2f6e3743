/*
 * Fills a settings page from the stored application settings without writing anything back. The
 * constructor creates the controls first, then loads the languages and the other values, and
 * connects the tool tip slots last. The language list is built from a bit mask, and each entry
 * carries its bit as item data, so the chosen language is read from that data and not from the
 * entry's position.
 */
#include "mainwindow/widget_config_general.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "widgets/kvcombobox.h"
#include "widgets/kvitemdelegate.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Captions of the languages the client has files for, by bit of the language mask.
constexpr int kLanguageCaptions[] = { 1569, 1565, 1590, 1572, 1592, 1593, 1573, 1578, 1571, 1580 };

} // namespace

Widget_Config_General::Widget_Config_General(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Widget_Config_General"));
    buildForm();
    loadLanguages();

    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    logKTimecomboBox->setItemDelegate(new KvItemDelegate(logKTimecomboBox));
    for (int text : { 903, 904, 905 })
        logKTimecomboBox->addItem(KVLanguage::text(text));
    // A stored value outside the list leaves no entry chosen; Save then stores -1, which the
    // log clean-up reads as its shortest keeping time.
    logKTimecomboBox->setCurrentIndex(settings->logKeepingTime.intValue());

    mEnMultiSound->setChecked(settings->enableMultiSound.boolValue());
    // The box is hidden right after this but still takes the stored value, so reading it back
    // returns that value unless setDefaultValues has cleared it.
    mAutoOpensound->setChecked(settings->autoOpenSound.boolValue());
    mAutoOpensound->hide();
    statuecheckBox->setChecked(settings->liveViewStatus.boolValue());

    // Connected after the lists are filled and selected, so the loading above does not run these
    // slots; they run from the first later change of choice.
    connect(languagecomboBox, &QComboBox::currentTextChanged, this, &Widget_Config_General::Languageboxtip);
    connect(logKTimecomboBox, &QComboBox::currentTextChanged, this, &Widget_Config_General::LogKTimeboxtip);
}

int Widget_Config_General::languageCaption(int bit)
{
    // The table has ten entries for bits 0 to 9: bit 2 gives 1590, while a negative bit or bit 10
    // and above gets 0.
    if (bit >= 0 && bit < int(std::size(kLanguageCaptions)))
        return kLanguageCaptions[bit];
    return 0;
}

void Widget_Config_General::buildForm()
{
    resize(359, 184);
    auto* pageLayout = new QVBoxLayout(this);

    auto* choices = new QFormLayout;
    languagelabel = new QLabel(KVLanguage::text(896), this);
    languagelabel->setObjectName(QStringLiteral("languagelabel"));
    languagelabel->setMinimumSize(154, 15);
    languagecomboBox = new KvComboBox(this);
    languagecomboBox->setObjectName(QStringLiteral("languagecomboBox"));
    languagecomboBox->setFixedSize(165, 25);
    choices->addRow(languagelabel, languagecomboBox);

    viewlabel_2 = new QLabel(KVLanguage::text(897), this);
    viewlabel_2->setObjectName(QStringLiteral("viewlabel_2"));
    viewlabel_2->setMinimumSize(154, 15);
    logKTimecomboBox = new KvComboBox(this);
    logKTimecomboBox->setObjectName(QStringLiteral("logKTimecomboBox"));
    logKTimecomboBox->setFixedSize(165, 25);
    choices->addRow(viewlabel_2, logKTimecomboBox);
    pageLayout->addLayout(choices);

    auto* switches = new QFormLayout;
    // Adds one check box as a row across the whole form and returns it for its member. The order
    // of the calls below is the order on the page.
    const auto addSwitch = [this, switches](const char* name, int text, bool wide) {
        auto* box = new QCheckBox(KVLanguage::text(text), this);
        box->setObjectName(QLatin1String(name));
        if (wide)
            box->setMinimumSize(322, 20);
        switches->addRow(box);
        return box;
    };
    mEnMultiSound = addSwitch("mEnMultiSound", 898, false);
    mAutoOpensound = addSwitch("mAutoOpensound", 901, false);
    logincheckBox = addSwitch("logincheckBox", 899, true);
    statuecheckBox = addSwitch("statuecheckBox", 900, true);
    pageLayout->addLayout(switches);
    pageLayout->addStretch();
}

void Widget_Config_General::loadLanguages()
{
    languagecomboBox->setItemDelegate(new KvItemDelegate(languagecomboBox));
    languagecomboBox->setIconSize(QSize(160, 18));
    languagecomboBox->clear();

    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    const unsigned int mask = settings->languageMask.uintValue();
    const unsigned int current = settings->languageCurrent.uintValue();
    int currentIndex = 0;
    for (int bit = 0; bit < 32; ++bit) {
        // The shift is unsigned because bit 31 would not fit a signed int.
        const unsigned int value = 1u << bit;
        if (!(mask & value))
            continue;
        // Position and bit number differ when the mask has gaps: mask 11 offers bits 0, 1 and 3,
        // so a current value of 8 selects index 2. A current value that the mask does not offer
        // leaves index 0.
        if (value == current)
            currentIndex = languagecomboBox->count();
        languagecomboBox->addItem(QIcon(), KVLanguage::text(languageCaption(bit)), value);
    }
    languagecomboBox->setCurrentIndex(currentIndex);
}

void Widget_Config_General::setDefaultValues()
{
    // The first entry is the lowest bit in the mask, so the default language depends on what the
    // mask offers.
    languagecomboBox->setCurrentIndex(0);
    logKTimecomboBox->setCurrentIndex(0);
    mEnMultiSound->setChecked(false);
    mAutoOpensound->setChecked(false);
    logincheckBox->setChecked(false);
    statuecheckBox->setChecked(true);
}

unsigned int Widget_Config_General::currentLanguage() const
{
    if (languagecomboBox->count() == 0)
        return 0;
    return languagecomboBox->currentData().toUInt();
}

void Widget_Config_General::Languageboxtip(const QString& text)
{
    // The box has a fixed width, so a long name may be cut there; the tip holds it in full.
    languagecomboBox->setToolTip(text);
}

void Widget_Config_General::LogKTimeboxtip(const QString& text)
{
    logKTimecomboBox->setToolTip(text);
}
