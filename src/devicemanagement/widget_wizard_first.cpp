/*
 * Builds a welcome page of two labels inside a holder at a fixed position and fills them with
 * numbered language texts. The first text receives the program's name, cut from the path of the
 * running executable.
 */
#include "devicemanagement/widget_wizard_first.h"

#include "common/kvlanguage.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int kTextWelcome = 1189;
constexpr int kTextIntroduction = 1190;

QString paragraph(const QString& text)
{
    // The tags make QLabel's automatic format detection treat the text as rich text.
    return QStringLiteral("<html><head/><body><p>") + text + QStringLiteral("</p></body></html>");
}
} // namespace

Widget_Wizard_First::Widget_Wizard_First(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("Widget_Wizard_First"));
    resize(722, 563);
    auto* holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("layoutWidget"));
    holder->setGeometry(60, 90, 626, 135);
    auto* lines = new QVBoxLayout(holder);
    lines->setContentsMargins(0, 0, 0, 0);

    m_label = new QLabel(holder);
    m_label->setObjectName(QStringLiteral("label"));
    QFont welcome(QStringLiteral("Arial"));
    welcome.setPointSize(11);
    welcome.setWeight(QFont::Bold);
    m_label->setFont(welcome);
    lines->addWidget(m_label);

    m_label2 = new QLabel(holder);
    m_label2->setObjectName(QStringLiteral("label_2"));
    QFont intro(QStringLiteral("Arial Narrow"));
    intro.setPointSize(12);
    intro.setWeight(QFont::Normal);
    m_label2->setFont(intro);
    m_label2->setWordWrap(true);
    lines->addWidget(m_label2);

    // The name is put in after the markup; a field width of 0 means no padding.
    m_label->setText(paragraph(KVLanguage::text(kTextWelcome))
                         .arg(programName(QCoreApplication::applicationFilePath()), 0, QLatin1Char(' ')));
    m_label2->setText(paragraph(KVLanguage::text(kTextIntroduction)));
}

Widget_Wizard_First::~Widget_Wizard_First() = default;

QString Widget_Wizard_First::programName(const QString& applicationFilePath)
{
    // Without a slash lastIndexOf() gives -1, and -1 + 1 keeps the whole string.
    // "C:/app/Viewer.exe" ends up as "Viewer".
    QString name = applicationFilePath.mid(applicationFilePath.lastIndexOf(QLatin1Char('/')) + 1);
    // Case matters: "Viewer.EXE" keeps its ending.
    name.remove(QStringLiteral(".exe"), Qt::CaseSensitive);
    return name;
}
