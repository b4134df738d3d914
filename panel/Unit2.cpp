#include "panel/Unit2.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QStyle>
#include <QStyledItemDelegate>

TForm2* Form2 = nullptr;

namespace {

// The open list names the adapter beside the port; the closed box, 121 px as designed, only the port.
class PortRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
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
    AddPort({"COM1", "COM1"});
    ComboBox1->setCurrentIndex(0);
}

void TForm2::AddPort(const PortEntry& port) {
    ComboBox1->addItem(port.label, port.path);
    const int row = ComboBox1->count() - 1;
    ComboBox1->setItemData(row, port.adapter, AdapterRole);
    ComboBox1->setItemData(row, port.stableName, StableNameRole);
    // Room for the scroll bar a long list gets, which also keeps the longest entry off the edge.
    QAbstractItemView* list = ComboBox1->view();
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                          list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list));
}

bool TForm2::SelectPort(PortRole role, const QString& value, Qt::MatchFlags flags) {
    const int index = ComboBox1->findData(value, role, flags);
    if (index < 0) return false;
    ComboBox1->setCurrentIndex(index);
    return true;
}

QString TForm2::SelectedPort() const { return ComboBox1->currentData(PathRole).toString(); }

QString TForm2::SelectedStableName() const { return ComboBox1->currentData(StableNameRole).toString(); }
