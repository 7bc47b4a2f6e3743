/*
 * Turns clicks and slider moves into signals and leaves the moving and zooming to whoever listens;
 * nothing about the map is kept here. The constructor links each button's clicked straight to a
 * signal of the panel. Six of the buttons also pass through eventFilter(), which clicks them on
 * press and starts a timer that clicks again through moveContinue() until the release. The held
 * button and the timer are the whole state of a repeat.
 */
#include "emap/widget_emap_movepanel.h"

#include "common/model_servicelocator.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

Widget_emap_movePanel::Widget_emap_movePanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Widget_emap_movePanel"));
    setFixedSize(90, 250);
    auto* inner = new QWidget(this);
    inner->setObjectName(QStringLiteral("widget"));
    inner->setGeometry(2, 2, 92, 248);
    auto* grid = new QGridLayout(inner);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(1);
    grid->setContentsMargins(0, 0, 0, 0);

    // The buttons start as children of the panel; adding them to the inner widget's grid reparents
    // them to it.
    m_pButtonTop = makeButton("m_pButtonTop", "emap-move-up");
    m_pButtonLtft = makeButton("m_pButtonLtft", "emap-move-left");
    m_pButtonFull = makeButton("m_pButtonFull", "emap-full-screen");
    m_pButtonRight = makeButton("m_pButtonRight", "emap-move-right");
    m_pButtonBottom = makeButton("m_pButtonBottom", "emap-move-down");
    m_pSliderBarAdd = makeButton("m_pSliderBarAdd", "emap-scacle-add");
    m_pSliderbaReduce = makeButton("m_pSliderbaReduce", "emap-scacle-reduce");
    verticalSlider = new QSlider(Qt::Vertical, inner);
    verticalSlider->setObjectName(QStringLiteral("movePanelSlider"));
    verticalSlider->setFixedSize(25, 100);
    // A new slider stands at 0, so this moves it to 33. valueChanged is connected further down, so
    // that jump is not reported.
    verticalSlider->setRange(33, 330);
    verticalSlider->setTracking(true);
    verticalSlider->setTickPosition(QSlider::TicksBothSides);
    verticalSlider->setTickInterval(10);
    verticalSlider->setFocusPolicy(Qt::NoFocus);

    grid->addWidget(m_pButtonTop, 0, 1);
    grid->addWidget(m_pButtonLtft, 1, 0);
    grid->addWidget(m_pButtonFull, 1, 1);
    grid->addWidget(m_pButtonRight, 1, 2);
    grid->addWidget(m_pButtonBottom, 2, 1);
    auto* column = new QVBoxLayout;
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(0);
    column->addWidget(m_pSliderBarAdd);
    column->addWidget(verticalSlider);
    column->addWidget(m_pSliderbaReduce);
    grid->addLayout(column, 3, 1);

    m_timer = new QTimer(this);
    connect(m_pButtonBottom, &QToolButton::clicked, this, &Widget_emap_movePanel::forwordToDown);
    connect(m_pButtonRight, &QToolButton::clicked, this, &Widget_emap_movePanel::forwordToRight);
    connect(m_pButtonTop, &QToolButton::clicked, this, &Widget_emap_movePanel::forwordToUp);
    connect(m_pButtonLtft, &QToolButton::clicked, this, &Widget_emap_movePanel::forwordToLeft);
    connect(m_pButtonFull, &QToolButton::clicked, this, &Widget_emap_movePanel::fullScreen);
    connect(m_pSliderBarAdd, &QToolButton::clicked, this, &Widget_emap_movePanel::larger);
    connect(m_pSliderbaReduce, &QToolButton::clicked, this, &Widget_emap_movePanel::smaller);
    connect(verticalSlider, &QSlider::valueChanged, this, &Widget_emap_movePanel::valueChangedReq);
    connect(m_timer, &QTimer::timeout, this, &Widget_emap_movePanel::moveContinue);
    // The full-screen button is left out, so it keeps Qt's usual handling and fires once, on
    // release.
    for (QToolButton* repeating : { m_pButtonTop, m_pButtonBottom, m_pButtonLtft, m_pButtonRight,
             m_pSliderBarAdd, m_pSliderbaReduce })
        repeating->installEventFilter(this);
}

QToolButton* Widget_emap_movePanel::makeButton(const char* objectName, const char* icon)
{
    auto* button = new QToolButton(this);
    // The lookup key for button(), as the object name below is shared.
    button->setProperty("formName", QString::fromLatin1(objectName));
    // One object name for all seven: the style sheet gives them one look.
    button->setObjectName(QStringLiteral("emapmovepanelbutton"));
    button->setFixedSize(25, 25);
    button->setIconSize(QSize(30, 30));
    button->setIcon(QIcon(Model_ServiceLocator::iconPath(QString::fromLatin1(icon))));
    return button;
}

// Searches all descendants by formName, because the buttons sit under the inner widget once laid
// out. An unknown name gives nullptr.
QToolButton* Widget_emap_movePanel::button(const char* objectName) const
{
    const auto buttons = findChildren<QToolButton*>();
    for (QToolButton* candidate : buttons) {
        if (candidate->property("formName").toString() == QLatin1String(objectName))
            return candidate;
    }
    return nullptr;
}

void Widget_emap_movePanel::moveContinue()
{
    // m_held is a QPointer and turns null if the button is destroyed, so a late timeout does
    // nothing.
    if (m_held)
        m_held->click();
}

bool Widget_emap_movePanel::eventFilter(QObject* watched, QEvent* event)
{
    auto* pressed = qobject_cast<QToolButton*>(watched);
    if (!pressed)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        // The first click comes at once and the timer adds the others: with 150 ms, a button held
        // for 400 ms clicks at about 0, 150 and 300.
        pressed->click();
        m_held = pressed;
        m_timer->start(m_interval);
        // Swallowing press and release keeps the button from handling them itself, which would add
        // another click on release.
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        m_held = nullptr;
        m_timer->stop();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
