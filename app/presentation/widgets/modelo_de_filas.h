#pragma once

#include <QAbstractListModel>

#include <cstddef>
#include <utility>
#include <vector>

// A list model over a vector of rows that keeps the view's place when the rows come again.
class ModeloDeFilas : public QAbstractListModel {
public:
    explicit ModeloDeFilas(QObject* parent = nullptr) : QAbstractListModel(parent) {}

protected:
    // Puts `nuevas` in place of `filas`. The same ids in the same order are a new layout: the
    // view keeps its scroll and selection and measures the rows again. Anything else resets.
    template <class Fila, class IdDe>
    void reemplazarFilas(std::vector<Fila>& filas, std::vector<Fila> nuevas, IdDe idDe) {
        bool mismas = nuevas.size() == filas.size();
        for (std::size_t i = 0; mismas && i < nuevas.size(); ++i) {
            mismas = idDe(nuevas[i]) == idDe(filas[i]);
        }
        if (mismas) {
            Q_EMIT layoutAboutToBeChanged();
            filas = std::move(nuevas);
            Q_EMIT layoutChanged();
            return;
        }
        beginResetModel();
        filas = std::move(nuevas);
        endResetModel();
    }
};
