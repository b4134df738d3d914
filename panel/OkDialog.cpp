/*
 * Builds a small dialog from a Design and places it when it is shown, not when it is constructed,
 * so it follows wherever its parent window is by then.
 */
#include "panel/OkDialog.h"

#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include "widgets/WindowLook.h"

// CustomizeWindowHint turns off the default title bar controls and only the title is asked back,
// so no close button is requested.
OkDialog::OkDialog(QWidget* parent, const Design& design)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      placement_(design.placement) {
    setWindowTitle(design.caption);
    setFixedSize(design.client);

    // Created first, so the button leads the tab order.
    Button1 = new QPushButton("ОК", this);
    Button1->setObjectName("Button1");
    Button1->setFont(PixelFont("Arial Black", 21, true));
    Button1->setGeometry(QRect(design.buttonAt, QSize(89, 33)));
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, [this] { done(1); });

    Label1 = new QLabel(design.text, this);
    Label1->setObjectName("Label1");
    Label1->setFont(TextFont());
    QPalette palette = Label1->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    Label1->setPalette(palette);
    Label1->move(design.textAt);
    // Must follow setFont, since the size comes from the text in that font; the top left corner
    // stays at textAt.
    Label1->adjustSize();
}

QFont OkDialog::TextFont() { return PixelFont("Arial", 21, true); }

void OkDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    const QWidget* owner = parentWidget();
    // OverParent without a parent falls back to the centre of the screen.
    CentreWindowOn(this, placement_ == Placement::OverParent && owner
                             ? owner->window()->frameGeometry().center()
                             : ScreenCentre());
    Button1->setFocus();
}
