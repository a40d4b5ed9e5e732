#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class QStackedWidget;

// A screen with the pages it opens over itself: apilar() lays a page with a bar (a back
// button "pagina-volver" and the page's title) over what is shown, and the back button or
// Escape takes it away again. The keyboard focus goes into a page when it comes and back to
// where it was when it goes. The pages belong to the stack.
class PilaDePaginas : public QWidget {
    Q_OBJECT
public:
    explicit PilaDePaginas(QWidget* base, QWidget* parent = nullptr);

    // `accion`, when given, stands at the end of the page's bar (the page's own button).
    void apilar(QWidget* pagina, const QString& titulo, QWidget* accion = nullptr);
    // Takes the top page away; the base stays.
    void volver();
    // The page on top, or the base.
    QWidget* arriba() const;
    int profundidad() const;
    // The title in the bar of the page on top; nothing while only the base shows.
    void setTitulo(const QString& titulo);
    QString titulo() const;

Q_SIGNALS:
    // The page on top was taken away (by volver(), its back button or Escape).
    void paginaQuitada();

private:
    QStackedWidget* pila_;
    // Where the focus was before each page came, bottom first.
    std::vector<QPointer<QWidget>> focoAntes_;
};
