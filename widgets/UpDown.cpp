/*
 * Steps a whole number between two bounds with a pair of arrow buttons and shows it in a separate
 * edit box. Clicks on the arrows and the Up and Down keys pressed in that box meet in Step, which
 * clamps, updates the text through SetPosition and emits Click. Code that calls SetPosition
 * directly changes the number silently.
 */
#include "widgets/UpDown.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

namespace {

// Close to a native up-down held down.
constexpr int RepeatDelayMs = 400;
constexpr int RepeatIntervalMs = 80;

// A glyph rather than the style's arrow, which the style sheet draws too small to see well.
QToolButton* MakeArrow(QWidget* parent, const QString& glyph, const QString& accessibleName) {
    auto* button = new QToolButton(parent);
    button->setText(glyph);
    QFont font = button->font();
    font.setPixelSize(12);
    button->setFont(font);
    button->setAccessibleName(accessibleName);
    // While held, the button keeps emitting clicked, first after 400 ms and then every 80 ms, so
    // about 12 steps a second.
    button->setAutoRepeat(true);
    button->setAutoRepeatDelay(RepeatDelayMs);
    button->setAutoRepeatInterval(RepeatIntervalMs);
    // The keyboard works through the edit box, as with a native up-down.
    button->setFocusPolicy(Qt::NoFocus);
    // With the size hint ignored, the glyph cannot force a minimum width, and the equal stretches
    // in the layout halve whatever box the spinner is given.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    return button;
}

} // namespace

// `min` must not exceed `max`, since std::clamp is undefined otherwise. `associate` must exist
// already: its text is set here and the key filter installed on it.
UpDown::UpDown(QLineEdit* associate, int min, int max, int position, QWidget* parent)
    : QWidget(parent), associate_(associate), down_(MakeArrow(this, QStringLiteral("◀"), "Намали")),
      up_(MakeArrow(this, QStringLiteral("▶"), "Увеличи")), min_(min), max_(max),
      position_(std::clamp(position, min, max)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(down_, 1);
    layout->addWidget(up_, 1);

    // The arrows are named after the spinner, which is named after construction.
    connect(this, &QObject::objectNameChanged, this, [this](const QString& name) {
        down_->setObjectName(name + "Down");
        up_->setObjectName(name + "Up");
    });
    connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
    connect(up_, &QToolButton::clicked, this, [this] { Step(+1); });

    associate_->setReadOnly(true);
    associate_->setText(QString::number(position_));
    associate_->installEventFilter(this);
}

void UpDown::SetPosition(int position) {
    position_ = std::clamp(position, min_, max_);
    associate_->setText(QString::number(position_));
}

void UpDown::Step(int delta) {
    const int next = std::clamp(position_ + delta, min_, max_);
    // At a bound nothing changes and no Click goes out: with a maximum of 10, a step of +1 from 10
    // clamps 11 back to 10.
    if (next == position_)
        return;
    SetPosition(next);
    emit Click();
}

bool UpDown::eventFilter(QObject* watched, QEvent* event) {
    // The edit box can stay enabled while the spinner is disabled, so the spinner's own state is
    // checked before a key may step. Returning true keeps a handled key from reaching the edit
    // box; other keys pass on.
    if (watched == associate_ && event->type() == QEvent::KeyPress && isEnabled()) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
            Step(+1);
            return true;
        case Qt::Key_Down:
            Step(-1);
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
