/*
 * Builds the whole About body in the constructor: a picture column on the left and a column of
 * text labels on the right. The texts come from the language table, the application settings and
 * the path of the running executable, and are filled in once, at construction.
 */
#include "mainwindow/about.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "mainwindow/kvexecutablename.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

About::About(QWidget* parent)
    : Widget_DialogBase(parent)
{
    setObjectName(QStringLiteral("AboutInfo"));

    auto* horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(5);
    horizontalLayout->setContentsMargins(80, 10, 10, 10);

    auto* verticalLayout_2 = new QVBoxLayout;
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("A_ICON"));
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setMargin(1);
    verticalLayout_2->addWidget(m_icon);
    horizontalLayout->addLayout(verticalLayout_2);

    auto* verticalLayout = new QVBoxLayout;
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    // Only the top and bottom margins become 30; left and right keep the layout's own values.
    const QMargins margins = verticalLayout->contentsMargins();
    verticalLayout->setContentsMargins(margins.left(), 30, margins.right(), 30);
    m_company = new QLabel(this);
    m_company->setObjectName(QStringLiteral("A_campany"));
    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("A_version"));
    m_email = new QLabel(this);
    m_email->setObjectName(QStringLiteral("A_Email"));
    verticalLayout->addWidget(m_company);
    verticalLayout->addWidget(m_version);
    verticalLayout->addWidget(m_email);
    horizontalLayout->addLayout(verticalLayout);

    const QString executablePath = QCoreApplication::applicationFilePath();
    // This label holds the program's name, not a company: it follows the executable's file name,
    // so renaming the file changes the text.
    m_company->setText(KVLanguage::text(0) + QLatin1String(" : ") + kvExecutableBaseName(executablePath));

    const KVAppSettings* settings = Model_ServiceLocator::appSettings();
    // Without settings the line shows its caption alone.
    m_version->setText(KVLanguage::text(1) + (settings ? settings->version : QString()));

    // A missing picture leaves the label empty; the dialog opens all the same.
    m_icon->setFixedSize(48, 48);
    // The picture is stretched to the fixed 48 by 48 label whatever its own size or proportions.
    m_icon->setScaledContents(true);
    // Keeps the trailing slash, so /opt/kv/client gives /opt/kv/ and the picture is looked for
    // beside the executable.
    const QString folder = executablePath.left(executablePath.lastIndexOf(QLatin1Char('/')) + 1);
    m_icon->setPixmap(QPixmap(folder + QLatin1String("window.png")));

    // Missing settings count as the ordinary edition, so the line is hidden then too.
    if (settings && settings->isFostrel)
        m_email->setText(KVLanguage::text(1745));
    else
        m_email->hide();

    setFixedSize(400, 150);
}
