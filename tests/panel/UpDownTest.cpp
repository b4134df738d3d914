// The spinner: user steps raise one Click per change, code and range ends raise none.
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "widgets/UpDown.h"

namespace {

// The first four act as the user does, through mouse or keyboard; SetTo and StepBy call the widget
// directly and alone use the row's argument.
enum Action { ClickUp, ClickDown, KeyUp, KeyDown, SetTo, StepBy };

// A spinner with its edit box in a shown window, as on a page.
struct Spinner {
    // The initialisers run in the order the members are declared, so host exists before it becomes
    // the parent, and edit before UpDown receives it. The spy connects last and counts only what
    // happens after construction.
    Spinner(int min, int max, int position)
        : edit(new QLineEdit(&host)), upDown(new UpDown(edit, min, max, position, &host)),
          clicks(upDown, &UpDown::Click) {
        // Arrow() looks for children named SpinDown and SpinUp, so the arrows have to follow a
        // name given after construction.
        upDown->setObjectName("Spin");
        edit->setGeometry(0, 0, 50, 32);
        upDown->setGeometry(50, 0, 47, 32);
        host.resize(97, 32);
        host.show();
    }
    // Gives null when no child has the name; arrowsSplitTheWidth checks for that, the other tests
    // use the pointer directly.
    QToolButton* Arrow(const char* which) const {
        return upDown->findChild<QToolButton*>(QString("Spin") + which);
    }

    QWidget host;
    QLineEdit* edit;
    UpDown* upDown;
    QSignalSpy clicks;
};

} // namespace

Q_DECLARE_METATYPE(Action)

class UpDownTest : public QObject {
    Q_OBJECT
private slots:
    void constructorShowsPositionInReadOnlyEdit() {
        QWidget host;
        auto* edit = new QLineEdit(&host);
        // Declared after host, so it is destroyed first and leaves its parent's child list; host
        // then does not delete it a second time.
        const UpDown inRange(edit, 10, 255, 70, &host);
        QVERIFY(edit->isReadOnly());
        QCOMPARE(edit->text(), QString("70"));
        QCOMPARE(inRange.Position(), 70);
        QCOMPARE(inRange.Min(), 10);
        QCOMPARE(inRange.Max(), 255);

        auto* other = new QLineEdit(&host);
        // A start of 12 lies above the maximum of 9, so both the position and the text must come
        // out as 9.
        const UpDown beyond(other, 0, 9, 12, &host);
        QCOMPARE(beyond.Position(), 9);
        QCOMPARE(other->text(), QString("9"));
    }

    void arrowsSplitTheWidth() {
        Spinner s(0, 9, 5);
        QVERIFY(QTest::qWaitForWindowExposed(&s.host));
        QToolButton* down = s.Arrow("Down");
        QToolButton* up = s.Arrow("Up");
        QVERIFY(down && up);
        QCOMPARE(down->text(), QStringLiteral("◀"));
        QCOMPARE(up->text(), QStringLiteral("▶"));
        QCOMPARE(down->geometry().left(), 0);
        QCOMPARE(down->geometry().right() + 1, up->geometry().left());
        // QRect::right() is left + width - 1, so the last column of a 47 pixel wide spinner is 46.
        QCOMPARE(up->geometry().right(), 46);
        // 47 does not halve evenly: one arrow gets 23 pixels and the other 24, and either may be
        // the wider.
        QVERIFY(qAbs(down->width() - up->width()) <= 1);
        QCOMPARE(down->height(), 32);
        QCOMPARE(up->height(), 32);
        QVERIFY(down->autoRepeat() && up->autoRepeat());
        QCOMPARE(down->accessibleName(), QString("Намали"));
        QCOMPARE(up->accessibleName(), QString("Увеличи"));
    }

    // Position and clicks are the expected results. A row expects one Click when user input or
    // Step() changes the position, and none when it stays or SetPosition() moves it.
    void steps_data() {
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<Action>("action");
        QTest::addColumn<int>("argument");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("clicks");

        QTest::newRow("right arrow steps up") << 0 << 9 << 5 << true << ClickUp << 0 << 6 << 1;
        QTest::newRow("left arrow steps down") << 0 << 9 << 5 << true << ClickDown << 0 << 4 << 1;
        QTest::newRow("right arrow at the top") << 0 << 9 << 9 << true << ClickUp << 0 << 9 << 0;
        QTest::newRow("left arrow at the bottom") << 10 << 255 << 10 << true << ClickDown << 0
                                                  << 10 << 0;
        // Landing exactly on the limit, 254 to 255, is still a change and so still counts as one
        // Click.
        QTest::newRow("right arrow reaches the top") << 10 << 255 << 254 << true << ClickUp << 0
                                                     << 255 << 1;
        QTest::newRow("Up key steps up") << 0 << 9 << 5 << true << KeyUp << 0 << 6 << 1;
        QTest::newRow("Down key steps down") << 0 << 9 << 5 << true << KeyDown << 0 << 4 << 1;
        QTest::newRow("Up key at the top") << 0 << 9 << 9 << true << KeyUp << 0 << 9 << 0;
        QTest::newRow("Down key at the bottom") << 0 << 9 << 0 << true << KeyDown << 0 << 0 << 0;
        QTest::newRow("code sets quietly") << 0 << 9 << 5 << true << SetTo << 3 << 3 << 0;
        // 42 is cut to the maximum of 9; the clamped move stays as quiet as an exact one.
        QTest::newRow("code clamps above") << 0 << 9 << 5 << true << SetTo << 42 << 9 << 0;
        QTest::newRow("code clamps below") << 10 << 100 << 70 << true << SetTo << 0 << 10 << 0;
        // 8 + 3 would be 11 and is cut to 9. The position still changed, so there is one Click for
        // the whole step, not one per unit.
        QTest::newRow("step clamps to the top") << 0 << 9 << 8 << true << StepBy << 3 << 9 << 1;
        QTest::newRow("disabled arrow") << 0 << 9 << 5 << false << ClickUp << 0 << 5 << 0;
        // The edit box stays enabled and still gets the key, so the spinner itself has to ignore
        // it while disabled.
        QTest::newRow("disabled Up key") << 0 << 9 << 5 << false << KeyUp << 0 << 5 << 0;
    }

    void steps() {
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, start);
        QFETCH(bool, enabled);
        QFETCH(Action, action);
        QFETCH(int, argument);
        QFETCH(int, position);
        QFETCH(int, clicks);

        Spinner s(min, max, start);
        QVERIFY(QTest::qWaitForWindowExposed(&s.host));
        s.upDown->setEnabled(enabled);
        switch (action) {
        case ClickUp:
            QTest::mouseClick(s.Arrow("Up"), Qt::LeftButton);
            break;
        case ClickDown:
            QTest::mouseClick(s.Arrow("Down"), Qt::LeftButton);
            break;
        case KeyUp:
            // The key goes to the edit box, not to the spinner, because the spinner must react to
            // keys typed there.
            QTest::keyClick(s.edit, Qt::Key_Up);
            break;
        case KeyDown:
            QTest::keyClick(s.edit, Qt::Key_Down);
            break;
        case SetTo:
            s.upDown->SetPosition(argument);
            break;
        case StepBy:
            s.upDown->Step(argument);
            break;
        }
        QCOMPARE(s.upDown->Position(), position);
        QCOMPARE(s.edit->text(), QString::number(position));
        QCOMPARE(s.clicks.count(), clicks);
    }

    // The edit box is a child of the host and not of the spinner, so Qt does not pass the disabled
    // state on to it.
    void disablingSwitchesOffTheArrowsOnly() {
        Spinner s(0, 9, 5);
        s.upDown->setEnabled(false);
        QVERIFY(!s.Arrow("Down")->isEnabled());
        QVERIFY(!s.Arrow("Up")->isEnabled());
        QVERIFY(s.edit->isEnabled());
        s.upDown->setEnabled(true);
        QVERIFY(s.Arrow("Down")->isEnabled());
        QVERIFY(s.Arrow("Up")->isEnabled());
    }

    void holdingAnArrowRepeats() {
        Spinner s(0, 255, 10);
        QVERIFY(QTest::qWaitForWindowExposed(&s.host));
        QTest::mousePress(s.Arrow("Up"), Qt::LeftButton);
        // qWaitFor runs the event loop, which lets the repeat timer fire. Three steps from 10
        // means position 13, far from the maximum of 255, so the range end cannot stop the
        // repeats.
        const bool repeated = QTest::qWaitFor([&] { return s.upDown->Position() - 10 >= 3; }, 10000);
        QTest::mouseRelease(s.Arrow("Up"), Qt::LeftButton);
        // Read after the release, which can itself add a step; an earlier reading could disagree
        // with the click count below.
        const int steps = s.upDown->Position() - 10;
        QVERIFY2(repeated, qPrintable(QString("only %1 steps").arg(steps)));
        QCOMPARE(s.clicks.count(), steps);
        QCOMPARE(s.edit->text(), QString::number(s.upDown->Position()));
    }
};

QTEST_MAIN(UpDownTest)
#include "UpDownTest.moc"
