#pragma once

#include <QMargins>
#include <QWidget>

#include <functional>

class QPainter;
class QStyleOptionViewItem;

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
enum class Icono;

// The panel's card: the child on the surface colour with round corners and a thin border.
// With a tap callback the whole card reacts to the pointer and calls it when clicked;
// without one it is inert.
class AppCard : public QWidget {
    Q_OBJECT
public:
    explicit AppCard(QWidget* child, QMargins padding = QMargins(16, 16, 16, 16),
                     std::function<void()> onTap = {}, QWidget* parent = nullptr);

    bool tappable() const { return bool(onTap_); }
    QWidget* child() const { return child_; }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void tocar();

    QWidget* child_;
    std::function<void()> onTap_;
    bool encima_ = false;
    bool pulsado_ = false;
};

// The column of a card: its title first (none without one), then what the caller adds.
struct CuerpoDeTarjeta {
    QWidget* dentro = nullptr;
    QVBoxLayout* columna = nullptr;
    // With a glyph: the row of the glyph and the title, for what goes at its end (a pill).
    QHBoxLayout* cabeza = nullptr;
    QLabel* titulo = nullptr;

    // The card around it, named `clave`.
    AppCard* tarjeta(const QString& clave, QWidget* parent) const;
};
CuerpoDeTarjeta cuerpoDeTarjeta(const QString& titulo = {});
// The title led by `glifo` in the primary colour.
CuerpoDeTarjeta cuerpoDeTarjeta(const QString& titulo, Icono glifo);

// A card painted by a list's delegate in `tarjeta`: the surface with a hairline, a faint shade
// under the pointer and the primary border while the row has the focus.
void pintarTarjetaDeLista(QPainter& painter, const QStyleOptionViewItem& option,
                          const QRect& tarjeta);
