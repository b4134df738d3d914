// The panel's small dialogs: a fixed box with a text and a single ОК button that closes it with
// result 1.
#pragma once

#include <QDialog>
#include <QFont>
#include <QPoint>
#include <QSize>
#include <QString>

class QLabel;
class QPushButton;

class OkDialog : public QDialog {
    Q_OBJECT
public:
    QLabel* Label1 = nullptr;
    QPushButton* Button1 = nullptr;

protected:
    enum class Placement { OverParent, OnScreen };
    struct Design {
        QString caption;
        QSize client;
        QString text;
        QPoint textAt;
        QPoint buttonAt;
        Placement placement;
    };

    OkDialog(QWidget* parent, const Design& design);
    static QFont TextFont();

    void showEvent(QShowEvent* event) override;

private:
    Placement placement_;
};
