#pragma once

#include "domain/entities/faq_import.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

// The parsed rows of the import sheet, valid and invalid in line order.
class FilasDeImportacion : public QAbstractListModel {
    Q_OBJECT
public:
    enum Rol { ErrorRole = Qt::UserRole + 1, RespuestaRole, DetalleRole, ValidaRole };

    using QAbstractListModel::QAbstractListModel;

    void setFilas(std::vector<FaqImportRow> filas);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<FaqImportRow> filas_;
};

// One parsed row: its verdict's icon, the question in bold, then the answer and the category
// and keywords, or "Línea N: " and the reason in red. Every row has the same height.
class FilaDeImportacionDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kAlto = 74;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
