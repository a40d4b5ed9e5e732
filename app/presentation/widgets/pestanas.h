#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

struct Opcion;
class QTabBar;
class QVBoxLayout;
class QWheelEvent;
class QWidget;

// A row of tabs as the pages draw it (no base line, document mode), named `clave`.
QTabBar* barraDePestanas(const QString& clave);
// A barraDePestanas at its tabs' natural width, never eliding, on a row of its own at the left
// of `columna`.
QTabBar* barraDePestanasAlInicio(const QString& clave, QVBoxLayout* columna);

// One content at a time under a row of tabs: a tab's content is built by `construir` when the
// tab is chosen, and goes (retirar) when another one is, so nothing of a tab out of view keeps
// running. It adds a divider and the content's place, stretched, at the end of `columna`.
// Lives as a child of `pagina`.
class ContenidoDePestanas : public QObject {
    Q_OBJECT
public:
    ContenidoDePestanas(QTabBar* barra, QVBoxLayout* columna,
                        std::function<QWidget*(int indice)> construir, QWidget* pagina);

    // Puts these tabs in place of the ones there were (each with its `clave` as tab data, the
    // key flows find it by; its `valor` is not used), chooses `actual` and shows its content.
    void poner(const QList<Opcion>& pestanas, int actual);
    // The content of the tab shown.
    QWidget* contenido() const { return contenido_; }

private:
    void mostrar(int indice);

    QTabBar* barra_;
    QVBoxLayout* lugar_;
    std::function<QWidget*(int)> construir_;
    QPointer<QWidget> contenido_;
};

// Tabs swiped sideways: a sideways scroll over a page's content (a trackpad's that nothing
// inside took) kDeslizamiento long moves `barra` to the next or the previous tab, once per
// swipe. The page hands it its wheel events.
class DeslizarPestanas {
public:
    static constexpr int kDeslizamiento = 240;
    // A swipe ends after this long without scrolling.
    static constexpr qint64 kFinDelGestoMs = 400;

    explicit DeslizarPestanas(QTabBar* barra) : barra_(barra) {}

    // True when the event was sideways and taken (accepted); false leaves it to the page.
    bool girar(QWheelEvent* evento);

private:
    QPointer<QTabBar> barra_;
    // The sideways scroll of the swipe under way, and whether it already moved a tab.
    int deslizado_ = 0;
    bool gestoUsado_ = false;
    quint64 ultimoGiro_ = 0;
};
