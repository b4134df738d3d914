// The up-down spinner bound to a read-only edit box at its left.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

class UpDown : public QWidget {
    Q_OBJECT
public:
    // Shows the position in `associate`, which it makes read-only.
    UpDown(QLineEdit* associate, int min, int max, int position, QWidget* parent);

    int Position() const { return position_; }
    int Min() const { return min_; }
    int Max() const { return max_; }
    // Positions set in code are clamped to the range and raise no Click.
    void SetPosition(int position);
    // A user's step: moves by `delta` and raises Click when the position changed.
    void Step(int delta);

signals:
    void Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* associate_;
    QToolButton* down_;
    QToolButton* up_;
    int min_;
    int max_;
    int position_;
};
