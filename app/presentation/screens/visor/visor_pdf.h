#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

class GuardarArchivo;
class QLabel;
class QPdfDocument;
class QPdfView;
class QToolButton;

// The page that shows a PDF made in memory, one page at a time (a turn of the wheel moves to
// the next or the previous page), with a "Guardar" action. Nothing is written to disk unless
// the user saves. Keys: "visor-pdf-titulo", "visor-pdf-guardar", "visor-pdf-cerrar",
// "visor-pdf-paginas", "visor-pdf-error", "visor-pdf-aviso".
class VisorPdf : public QWidget {
    Q_OBJECT
public:
    // `nombre` (with its extension) is the title and the name offered when saving.
    VisorPdf(QByteArray bytes, QString nombre, GuardarArchivo& guardarArchivo,
             QWidget* parent = nullptr);
    ~VisorPdf() override;

    bool ocupado() const { return ocupado_; }
    int pagina() const;
    int paginas() const;

    // Saves the bytes as they came, through the save dialog; "PDF guardado." once written,
    // nothing when cancelled, "No se pudo guardar el PDF." on a failure. One at a time.
    QCoro::Task<void> guardar();

Q_SIGNALS:
    void cerrado();
    // For the message bar; `error` marks a failure.
    void aviso(const QString& texto, bool error);

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void ponerOcupado(bool ocupado);
    void avisar(const QString& texto, bool error);
    void irA(int pagina);

    QByteArray bytes_;
    QString nombre_;
    GuardarArchivo& guardarArchivo_;
    QBuffer lectura_;
    QPdfDocument* documento_ = nullptr;
    QPdfView* vista_ = nullptr;
    QToolButton* guardar_ = nullptr;
    QLabel* aviso_ = nullptr;
    bool ocupado_ = false;
};

// Shows the viewer over the whole window of `sobre`; completes once it is closed.
QCoro::Task<void> verPdf(QWidget* sobre, QByteArray bytes, QString nombre,
                         GuardarArchivo& guardarArchivo);
