#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <optional>

class GuardarArchivo;
class QToolButton;

// What the picture page shows and how it saves it.
struct FotoParaVer {
    // The bar's title, on one line.
    QString titulo;
    QByteArray bytes;
    // The save dialog's one extension (no dot) and the name it suggests.
    QString extension;
    QString nombre;
    QString tituloDeGuardar;
    QString guardada = QStringLiteral("Documento guardado.");
    QString fallida = QStringLiteral("No se pudo guardar.");
};

// The picture, fitted and centred on black: the wheel zooms around the pointer from the fitted
// size up to `zoomMaximo` times it, and a drag moves a zoomed picture, never past its edges.
class LienzoDeFoto : public QWidget {
    Q_OBJECT
public:
    static constexpr double kZoomMaximo = 6.0;

    explicit LienzoDeFoto(QImage imagen, QWidget* parent = nullptr,
                          double zoomMaximo = kZoomMaximo);

    // For a picture inside a scrolling page: the wheel zooms only once a click or Tab gave it
    // the keyboard focus (shown by a ring), so scrolling the page over it goes on scrolling.
    void ruedaSoloConFoco();

    // 1 when fitted.
    double zoom() const { return zoom_; }
    // The centre's offset from the middle, in pixels of the widget.
    QPointF desplazamiento() const { return desplazamiento_; }
    // Where the picture is drawn.
    QRectF rectangulo() const;

    void acercar(double factor, QPointF alrededor);
    void mover(QPointF delta);

protected:
    void paintEvent(QPaintEvent* evento) override;
    void wheelEvent(QWheelEvent* evento) override;
    void mousePressEvent(QMouseEvent* evento) override;
    void mouseMoveEvent(QMouseEvent* evento) override;
    void mouseReleaseEvent(QMouseEvent* evento) override;
    void resizeEvent(QResizeEvent* evento) override;
    void focusInEvent(QFocusEvent* evento) override;
    void focusOutEvent(QFocusEvent* evento) override;

private:
    double escalaAjustada() const;
    void limitar();

    QImage imagen_;
    double zoomMaximo_;
    bool ruedaSoloConFoco_ = false;
    double zoom_ = 1.0;
    QPointF desplazamiento_;
    std::optional<QPointF> arrastre_;
};

// The full-window picture page: a bar with "Cerrar", the title cut with "…" and "Guardar",
// over the picture; a picture that does not decode shows a plain message instead. Nothing is
// written to disk unless the user saves. Keys: "visor-foto", "visor-foto-cerrar",
// "visor-foto-titulo", "visor-foto-guardar", "visor-foto-lienzo", "visor-foto-error".
class VisorDeFoto : public QWidget {
    Q_OBJECT
public:
    VisorDeFoto(FotoParaVer foto, GuardarArchivo& guardarArchivo, QWidget* parent = nullptr);

    // Null when the picture did not decode.
    LienzoDeFoto* lienzo() const { return lienzo_; }
    bool ocupado() const { return ocupado_; }

    // Through the save dialog: the saved message once written, nothing when cancelled, the
    // failed one (an error) otherwise. One at a time.
    QCoro::Task<void> guardar();

Q_SIGNALS:
    void cerrado();

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    FotoParaVer foto_;
    GuardarArchivo& guardarArchivo_;
    LienzoDeFoto* lienzo_ = nullptr;
    QToolButton* guardar_ = nullptr;
    bool ocupado_ = false;
};

// Shows the page over the whole window of `sobre` ("visor-foto-pagina"); completes once it is
// closed.
QCoro::Task<void> verFoto(QWidget* sobre, FotoParaVer foto, GuardarArchivo& guardarArchivo);
