// Fonts and placement shared by the panel's windows.
#pragma once

#include <QFont>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QWidget>

// Pixel sizes keep the design's proportions whatever the screen's DPI.
inline QFont PixelFont(const QString& family, int pixelSize, bool bold, bool italic = false) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

inline QPoint ScreenCentre() {
    return QGuiApplication::primaryScreen()->availableGeometry().center();
}

// Done by the program, not left to the window manager.
inline void CentreWindowOn(QWidget* window, QPoint centre) {
    QRect frame = window->frameGeometry();
    frame.moveCenter(centre);
    window->move(frame.topLeft());
}
