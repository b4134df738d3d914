/*
 * Lets the person choose how the heater is reached: by a listed serial port or by a typed network
 * address. Both become entries of ComboBox1 that hold path, adapter and stable name as item data,
 * which SelectPort searches and the Selected methods read back. Button2Click asks for an address,
 * parses it and selects it, talking to the person through the functions in Ask, which the
 * constructor fills with real dialogs and which can be replaced.
 */
#include "panel/Unit2.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>

#include "link/NetAddress.h"
#include "widgets/WindowLook.h"

TForm2* Form2 = nullptr;

namespace {

// The open list names the adapter beside the port; the closed box, 121 px as designed, only the port.
class PortRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Changes only the text being drawn, not the item, so the closed box and its tooltip keep the
    // plain label.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString adapter = index.data(TForm2::AdapterRole).toString();
        if (!adapter.isEmpty()) option->text += QStringLiteral(" · ") + adapter;
    }
};

} // namespace

TForm2::TForm2(QWidget* parent)
    : OkDialog(parent, {"Конфигурация", {266, 187}, "PORT", {24, 65}, {88, 136},
                        Placement::OverParent}) {
    setObjectName("Form2");
    // Not editable: only the listed ports can be chosen.
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setFont(TextFont());
    ComboBox1->setGeometry(104, 62, 121, 32);
    ComboBox1->setItemDelegate(new PortRowDelegate(ComboBox1));
    // The box keeps its old narrow width, which cuts a network address or a long device name:
    // the whole of the chosen one shows on hover.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this,
            [this] { ComboBox1->setToolTip(ComboBox1->currentText()); });
    // The tooltip handler is connected before this first entry is added, so it covers this one
    // too.
    AddPort({"COM1", "COM1"});
    ComboBox1->setCurrentIndex(0);

    Button2 = new QPushButton(QStringLiteral("Мрежов адрес..."), this);
    Button2->setObjectName("Button2");
    Button2->setFont(PixelFont("Arial", 13, false));
    Button2->setGeometry(104, 98, 121, 26);
    // Enter stays with ОК.
    Button2->setAutoDefault(false);
    connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);

    Ask.NetworkAddress = [this](const QString& shown) {
        QInputDialog dialog(this);
        dialog.setObjectName("NetworkAddress");
        dialog.setWindowTitle(QStringLiteral("Мрежов адрес"));
        dialog.setLabelText(QStringLiteral("Адрес на печката в мрежата:\n"
                                           "tcp://ХОСТ:ПОРТ или rfc2217://ХОСТ:ПОРТ"));
        dialog.setTextValue(shown);
        dialog.setOkButtonText(QStringLiteral("ОК"));
        dialog.setCancelButtonText(QStringLiteral("Отказ"));
        // Cancelling and accepting an empty field give the same empty text, which Button2Click
        // takes as no change.
        return dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
    };
    Ask.AddressRefused = [this](const QString& refusal) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Мрежов адрес"), refusal, QMessageBox::Ok, this);
        box.setObjectName("AddressRefused");
        box.exec();
    };
}

void TForm2::Button2Click() {
    const QString selected = SelectedPort();
    // A network address already chosen is offered for editing; otherwise the field starts with the
    // scheme alone.
    const QString typed =
        Ask.NetworkAddress(IsNetworkName(selected.toStdString()) ? selected : QStringLiteral("tcp://")).trimmed();
    if (typed.isEmpty()) return;
    const NetAddressReading reading = ReadNetAddress(typed.toStdString());
    if (!reading.address) {
        Ask.AddressRefused(QString::fromStdString(reading.refusal));
        return;
    }
    // An address already listed is selected again instead of being added twice. The match is
    // exact, so one spelled with other capitals becomes a new entry.
    if (SelectPort(PathRole, typed, Qt::MatchExactly)) return;
    AddPort({typed, typed});
    ComboBox1->setCurrentIndex(ComboBox1->count() - 1);
}

void TForm2::AddPort(const PortEntry& port) {
    // addItem stores its second argument under Qt::UserRole, which is PathRole, so SelectedPort
    // finds the path there.
    ComboBox1->addItem(port.label, port.path);
    const int row = ComboBox1->count() - 1;
    ComboBox1->setItemData(row, port.adapter, AdapterRole);
    ComboBox1->setItemData(row, port.stableName, StableNameRole);
    // Room for the scroll bar a long list gets, which also keeps the longest entry off the edge.
    QAbstractItemView* list = ComboBox1->view();
    // Runs after the adapter is stored, because the delegate adds that name to the text whose
    // width is measured here.
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                          list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list));
}

bool TForm2::SelectPort(PortRole role, const QString& value, Qt::MatchFlags flags) {
    const int index = ComboBox1->findData(value, role, flags);
    // With no match the current choice stays as it was, so the caller can fall back on something
    // else.
    if (index < 0) return false;
    ComboBox1->setCurrentIndex(index);
    return true;
}

QString TForm2::SelectedPort() const { return ComboBox1->currentData(PathRole).toString(); }

QString TForm2::SelectedStableName() const { return ComboBox1->currentData(StableNameRole).toString(); }
