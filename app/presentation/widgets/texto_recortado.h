#pragma once

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QStringList>

// The lines `texto` takes at `ancho` pixels in `fuente`, at most `lineas` (line breaks count as
// lines), the last one ending with "…" when the text needs more; `cortado` says whether it did.
struct LineasRecortadas {
    QStringList filas;
    bool cortado = false;
};
LineasRecortadas recortarALineas(const QString& texto, const QFont& fuente, int ancho, int lineas);

// A plain-text label that wraps to at most `lineas` lines and ends the last one with "…" when
// the text needs more (one line: never wraps).
class TextoRecortado : public QLabel {
    Q_OBJECT
public:
    explicit TextoRecortado(const QString& texto, int lineas, QWidget* parent = nullptr);

    void setTexto(const QString& texto);
    const QString& texto() const { return completo_; }
    int lineas() const { return lineas_; }
    // The text is cut at the current width.
    bool recortado() const { return text() != completo_; }

    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The text as it shows in `ancho`: its first lines, the last one cut.
    QString ajustado(int ancho) const;
    void ajustar();

    QString completo_;
    int lineas_;
};

// A push button whose text is cut with an ellipsis at its width, so that a row that gives it
// less than its text never cuts a letter. Its text and size hint stay the whole text's.
class BotonRecortado : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
