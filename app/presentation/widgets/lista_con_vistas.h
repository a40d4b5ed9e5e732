#pragma once

#include <QHash>
#include <QListView>
#include <QPersistentModelIndex>
#include <QString>

// A list view whose rows in view (and one below the foot) carry a live widget, made when the row
// comes into view and dropped when it leaves; the rest of the list is only painted. The key of a
// row follows it across model changes, so a row keeps its widget while it stays in view.
class ListaConVistas : public QListView {
    Q_OBJECT
public:
    // The rows that carry widgets now.
    int filasConVistas() const { return static_cast<int>(vistas_.size()); }
    // Every widget goes and the rows in view get new ones.
    void rehacerVistas();
    void reset() override;

protected:
    explicit ListaConVistas(QWidget* parent = nullptr);

    virtual QWidget* vistaDeFila(int fila) = 0;
    virtual QString claveDeFila(int fila) const = 0;

    // Brings the widgets in line with the rows in view once control returns to the event loop.
    void programarVistas();
    // The row's data changed: its widget goes, and a new one is made if it stays in view.
    void soltarVista(int fila);

    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;

private:
    void sincronizarVistas();

    QHash<QString, QPersistentModelIndex> vistas_;
    bool programadas_ = false;
};
