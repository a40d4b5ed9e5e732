#pragma once

// What the prescription and certificate editors share: their page over the whole window, the
// draft's autosave and leaving, this device's signature, the shortcuts of the missing items,
// issuing, annulling, uploading a signed copy and signing here. Each editor gives the record,
// its texts and its data source's calls.

#include "core/utils/json.h"
#include "domain/entities/receta_certificado.h"
#include "presentation/screens/historia/guardado_de_borrador.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CandadoProvider;
class Clock;
class FileSelector;
class FirmaGuardada;
class HistoriaRemoteDataSource;
class QLabel;
class QLineEdit;
class QSettings;
class QStackedWidget;
class QVBoxLayout;
class TituloRecortado;
struct AccionesDeFirma;
struct AnulacionDeDocumento;
struct CampoConError;
struct HojaDeDialogo;
struct PasosDeFirma;
struct Pregunta;
struct TextosDeFirmaAqui;

// "pdf", "png", "webp", or "jpg" for any other type.
QString extensionDeMime(const QString& mime);
// The type of a signed copy to upload, by its lower-case extension; none for a file that may
// not go up (only a PDF for a copy signed with FirmaEC).
std::optional<QString> tipoDeSubida(const QString& extension, bool electronica);
// The most a signed copy may weigh: 15 MiB (exactly that is accepted).
inline constexpr qint64 kMaximoDeSubida = 15 * 1024 * 1024;
// Why a picked file may not go up (its type, then its size), or none.
std::optional<QString> errorDeSubida(const QString& extension, qint64 bytes, bool electronica);

// What opens a prescription's or a certificate's editor.
struct AperturaDeDocumento {
    HistoriaRemoteDataSource& datos;
    Clock& reloj;
    QString id{};
    // Opens the patient-data form; true when it saved.
    std::function<QCoro::Task<bool>()> completarPaciente{};
    // The desktop's file dialogs, for saving a download and picking a signed copy; none offers
    // neither.
    FileSelector* selector = nullptr;
    // The device lock and the preferences, for this device's signature; none signs nothing here.
    CandadoProvider* candado = nullptr;
    QSettings* preferencias = nullptr;
};

// How a copy signed elsewhere goes up, in the document's words.
struct SubidaDeCopia {
    // The server's call; `confirmar` once the doctor accepted its warnings.
    std::function<QCoro::Task<Json>(QByteArray bytes, bool electronica, QString tipo,
                                    bool confirmar)>
        subir{};
    // The dialog "No se guardó" with the refusal (its key); none shows it in the message bar.
    std::optional<QString> claveDelRechazo{};
    // The message bar after it: the electronic copy's start, before its holder's name ("Guardada
    // la receta firmada por "), the photo queued offline and the photo that went up.
    QString firmadaPor{};
    QString fotoEnCola{};
    QString fotoSubida{};
};

// A prescription's or a certificate's editor over the whole window: the top bar, then the
// loading view (`prefijo` + "-cargando", "-error-de-carga") or the scrolling body
// (`prefijo` + "-cuerpo"). Its author's draft saves itself `espera` after the last edit.
class EditorDeDocumento : public QWidget {
    Q_OBJECT
public:
    ~EditorDeDocumento() override;

    // A document is loaded, it is a draft and it is the signed-in doctor's.
    virtual bool editable() const = 0;
    bool ocupado() const { return ocupado_; }
    bool hayCambios() const { return cambios_; }
    qint64 revision() const { return guardado_->revision(); }
    EstadoDeGuardado estado() const { return guardado_->estado(); }
    const TextosPorClave& falta() const { return falta_; }
    // This device's signature was read (or found missing).
    bool conFirmaLeida() const { return firmaLeida_; }

    // Loads the document; `rellenar` puts its values in the form, else what is typed stays.
    virtual QCoro::Task<void> cargar(bool rellenar = true) = 0;
    // Saves now; true when nothing typed is left unsaved.
    QCoro::Task<bool> guardar();
    // The close button's leaving: saves what is pending, asks before losing text, then ends
    // the page.
    QCoro::Task<void> salir();
    // Whether a dismissal may close the page now, and with which result.
    std::optional<bool> puedeCerrar() const;

    // The dialog of what the rules still lack, with its shortcuts.
    virtual QCoro::Task<void> verLoQueFalta() = 0;
    // The signature block's actions: the download, the upload of a copy signed elsewhere and
    // signing here (`alEmitir`: right after the issue).
    virtual QCoro::Task<void> bajar(bool firmada) = 0;
    virtual QCoro::Task<void> subir(bool electronica) = 0;
    virtual QCoro::Task<void> firmarAqui(bool alEmitir = false) = 0;

protected:
    EditorDeDocumento(AperturaDeDocumento apertura, QString prefijo,
                      std::chrono::milliseconds espera, QWidget* parent);

    // The page: `barra` on top, then the loading view or `cuerpo` in a scroll area, at most
    // `ancho` wide; the editor may add a bottom bar to the layout it gives.
    QVBoxLayout* armarPagina(QWidget* barra, QWidget* cuerpo, int ancho);
    // Shows the loading view and starts reading the document and this device's signature.
    void empezar();
    // The loading view: progress, or the failure `error`.
    void mostrarCarga(const std::optional<QString>& error);
    // Reads `lectura` into `destino` (the missing items and the revision too, which `rellenar`
    // starts over); false when it did not read, and the loading view then says why unless a
    // document is shown. `sinLeer` is the failure's text for anything but the server's refusal.
    template <class Documento>
    QCoro::Task<bool> leerEn(std::optional<Documento>& destino, QCoro::Task<Documento> lectura,
                             QString sinLeer, bool rellenar);
    // Shows the body: the patient's name as the title (`sinNombre` without one).
    void ponerTitulo(const TextosPorClave& paciente, const QString& sinNombre);
    // Builds the form anew when the document became, or stopped being, an editable draft (or
    // there is none yet); false when the form shown stays.
    bool rehacerFormulario();

    // A place of the body in `columna`, and its piece put in anew (none empties it).
    static QWidget* lugarEn(QVBoxLayout* columna);
    static QWidget* ponerEnLugar(QWidget* lugar, QWidget* pieza);
    // The form's city field "Ciudad *" (`clave`), with the document's `ciudad`.
    CampoConError campoDeCiudad(const QString& clave, const std::optional<QString>& ciudad,
                                QWidget* parent);
    // The ICD-10 search of the diagnoses' lists.
    std::function<QCoro::Task<std::vector<HcDiagnostico>>(QString buscado)> buscarCie10();

    // One's own draft did not save.
    bool conErrorDeGuardado() const;
    // The status line under the title, in the error colour then.
    void ponerEstado(const QString& linea);
    virtual void redibujar() = 0;
    virtual void ponerOcupado(bool ocupado);
    void cambiado();
    bool firmaSola() const;

    // The signature block's actions; a copy may go up (and be signed here, with this device's
    // signature) while `subible`.
    AccionesDeFirma accionesDeFirma(bool subible);
    // The dialog of what the rules still lack, begun: `titulo`, then each missing item's
    // bullet in the label `prefijo` + "-lo-que-falta-texto"; the editor adds its shortcuts.
    HojaDeDialogo hojaDeLoQueFalta(const QString& titulo) const;

    // The shortcuts of the missing items; each reloads without touching what is typed.
    QCoro::Task<void> completarPaciente();
    QCoro::Task<void> misDatos();
    // True when the doctor keeps a signed copy despite the server's warnings.
    virtual QCoro::Task<bool> confirmarAvisos(QStringList avisos) = 0;

    // Issuing: saves, lists what the rules lack or asks `pregunta`, then numbers the draft
    // (`enviarEmision`); `conFaltas` takes a refusal's field errors. Then it signs at once with
    // this device's signature when that signs by itself and `mio()`, else shows `aviso()`.
    QCoro::Task<void> emitirDocumento(Pregunta pregunta,
                                      std::function<void(TextosPorClave falta)> conFaltas,
                                      std::function<bool()> mio, std::function<QString()> aviso);
    virtual QCoro::Task<void> enviarEmision() = 0;
    // Waits for `emision` and takes the issued document into `destino`, with nothing missing
    // any more; false once the editor is gone. A refusal passes on.
    template <class Documento>
    QCoro::Task<bool> tomarEmitido(std::optional<Documento>& destino,
                                   QCoro::Task<Documento> emision);
    // Discards the draft or annuls the issued document, then reloads.
    QCoro::Task<void> anularDocumento(AnulacionDeDocumento anulacion);
    // Picks a signed copy, checks it and sends it, asking about the server's warnings.
    QCoro::Task<void> subirCopia(bool electronica, SubidaDeCopia subida);
    // Signs here through `pasos` (their confirmation and warnings come from the editor).
    QCoro::Task<void> firmarDocumento(PasosDeFirma pasos, TextosDeFirmaAqui textos, bool alEmitir);

    HistoriaRemoteDataSource& datos_;
    Clock& reloj_;
    QString id_;
    std::function<QCoro::Task<bool>()> completarPaciente_;
    FileSelector* selector_ = nullptr;
    CandadoProvider* candado_ = nullptr;
    QSettings* preferencias_ = nullptr;
    // "receta", "certificado": the start of every key.
    QString prefijo_;

    TextosPorClave falta_;
    std::vector<HcDiagnostico> diagnosticos_;
    // The route's result: something was saved or changed while the page was open.
    bool cambios_ = false;
    // The form shows the loaded document as editable.
    bool conFormulario_ = false;
    // An issue, download, upload or signing runs.
    bool ocupado_ = false;
    // This device's signature for the signed-in account, once read.
    std::shared_ptr<const FirmaGuardada> firma_;
    bool firmaLeida_ = false;

    GuardadoDeBorrador* guardado_ = nullptr;

    TituloRecortado* titulo_ = nullptr;
    QLabel* estado_ = nullptr;
    QStackedWidget* pila_ = nullptr;
    QWidget* carga_ = nullptr;

    // The form, while it shows.
    QPointer<QWidget> formulario_;
    QLineEdit* ciudad_ = nullptr;
    QLabel* errorCiudad_ = nullptr;

private:
    // A document is loaded.
    virtual bool conDocumento() const = 0;
    virtual QWidget* vistaDeFallo(const QString& error) = 0;
    virtual void construirFormulario() = 0;
    virtual void ponerFirma() = 0;
    virtual QCoro::Task<qint64> enviar(qint64 revision) = 0;
    QCoro::Task<void> leerFirma();
    QCoro::Task<bool> confirmarFirmante(QString queSeFirma);
};
