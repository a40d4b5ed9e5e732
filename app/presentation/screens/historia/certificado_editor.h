#pragma once

#include "core/nutricion/nutricion.h"  // LineaDeResumen
#include "domain/entities/receta_certificado.h"
#include "presentation/screens/historia/guardado_de_borrador.h"
#include "presentation/widgets/elegir_fecha.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CandadoProvider;
class Clock;
class DesplegableRecortado;
class FileSelector;
class FirmaGuardada;
class HistoriaRemoteDataSource;
class ListaDeDiagnosticos;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSettings;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class SegmentedButton;
class TituloRecortado;

// The name of a certificate's kind: "Constancia de atención", "Certificado de reposo", or
// "Certificado" for any other.
QString nombreDeTipoDeCertificado(const QString& tipo);

// The rules of the certificate form, as plain functions.

// A time typed as H:MM or HH:MM (00:00 to 23:59), the hour padded to two digits ("9:05" gives
// "09:05"); none for anything else.
std::optional<QString> horaDe(const QString& texto);
// "Como 09:30" for a time typed that does not read; none for a blank field.
std::optional<QString> errorDeHora(const QString& texto);
// The rest days typed: a whole number from 1 to 365.
std::optional<qint64> reposoDias(const QString& texto);
// "De 1 a 365 días." for days typed that do not read; none for a blank field.
std::optional<QString> errorDias(const QString& texto);

// The kinds of contingency in the drop-down's order, and the label of one ("enfermedad_general"
// gives "Enfermedad general"; a key outside the table comes back as it is).
QStringList clavesDeContingencia();
QString etiquetaDeContingencia(const QString& clave);

// "el certificado" for a rest certificate, "la constancia" otherwise.
QString palabrasDeCertificado(const QString& tipo);

// The line under the title: the kind, " · borrador · " and the save state for one's own draft,
// "Borrador de otro profesional · solo lectura", "… N.º … · ANULADO", or "… N.º … · emitido el …"
// with its offline note.
QString lineaDeEstadoDeCertificado(const HcCertificado& certificado, EstadoDeGuardado estado);
// The header card's lines: "Atención del 5 de marzo de 2025 · 1710034065", and "Lo emite … ·
// Reg. ACESS …" (none without the prescriber's name).
QString lineaDeAtencion(const HcCertificado& certificado);
std::optional<QString> lineaDelEmisor(const HcCertificado& certificado);
// The read-only rows, each left out when its value is empty.
QList<LineaDeResumen> filasDelResumen(const HcCertificado& certificado);
// "Falta una cosa", "Falta 3 cosas".
QString textoDeLoQueFalta(qsizetype cuantas);

// The rest starts before the day of the attention (both "yyyy-MM-dd"), which then needs its
// reason.
bool empiezaAntesDeLaAtencion(const std::optional<QString>& desde, const QString& fechaAtencion);
// The days the start may be picked from: 30 calendar days either side of the attention (of
// `hoy` when the attention's day does not read), starting on the current start when it reads.
RangoDeFechas rangoDeInicio(const QString& fechaAtencion, const std::optional<QString>& desde,
                            const QDate& hoy);

// The file name of a download: "reposo" or "constancia", "-", the number (or "borrador"), then
// "-firmado" for the signed copy or "-ANULADO" for an annulled one's PDF, and the extension of
// `mime` (extensionDeMime).
QString nombreDeDescargaDeCertificado(const HcCertificado& certificado, bool firmado,
                                      const QString& mime);

// What opens a certificate's editor.
struct AperturaDeCertificado {
    HistoriaRemoteDataSource& datos;
    Clock& reloj;
    QString id{};
    // Opens the patient-data form; true when it saved.
    std::function<QCoro::Task<bool>()> completarPaciente{};
    // The desktop's file dialogs, for saving a download and picking a signed copy.
    FileSelector* selector = nullptr;
    // The device lock and the preferences, for this device's signature.
    CandadoProvider* candado = nullptr;
    QSettings* preferencias = nullptr;
};

// The full-window page on which a doctor writes one medical certificate: a record of attendance
// or a rest certificate. Its author's draft saves itself 1.2 s after the last edit, against the
// certificate's revision; another doctor's draft and an issued or annulled certificate are
// read-only, with the signature block under them. A reload keeps what is being typed; the page
// never closes silently with something unsaved, and after a 409 it saves nothing more.
//
// Keys: "certificado-editor"; "certificado-cerrar", "certificado-titulo", "certificado-estado",
// "certificado-anular"; "certificado-cargando", "certificado-error-de-carga";
// "certificado-cabecera"; the form "certificado-formulario" with "certificado-ciudad",
// "certificado-destinatario", "certificado-hora-desde", "certificado-hora-hasta", the rest's
// "certificado-reposo" with "certificado-dias", "certificado-desde",
// "certificado-reposo-tipo", "certificado-contingencia", "certificado-justificacion", and
// "certificado-observaciones" (with "-ayuda"), the fields' messages under "-error"; the
// read-only "certificado-resumen"; the signature block "certificado-firma" and
// "certificado-iess"; the bottom bar "certificado-pie" with "certificado-falta" and
// "certificado-emitir"; the sheets "certificado-inicio", "certificado-salir",
// "certificado-lo-que-falta", "certificado-emitir", "certificado-descartar",
// "certificado-anular" (with "certificado-motivo-anular") and "certificado-avisos".
class EditorDeCertificado : public QWidget {
    Q_OBJECT
public:
    explicit EditorDeCertificado(AperturaDeCertificado apertura, QWidget* parent = nullptr);
    ~EditorDeCertificado() override;

    const std::optional<HcCertificado>& certificado() const { return certificado_; }
    // A certificate is loaded, it is a draft and it is the signed-in doctor's.
    bool editable() const;
    bool bloqueado() const { return guardado_->bloqueado(); }
    bool ocupado() const { return ocupado_; }
    bool hayCambios() const { return cambios_; }
    qint64 revision() const { return guardado_->revision(); }
    EstadoDeGuardado estado() const { return guardado_->estado(); }
    const TextosPorClave& falta() const { return falta_; }
    const std::optional<QString>& inicio() const { return desde_; }
    // This device's signature was read (or found missing).
    bool conFirmaLeida() const { return firmaLeida_; }

    // Loads the certificate; `rellenar` puts its values in the form, else what is typed stays.
    QCoro::Task<void> cargar(bool rellenar = true);
    // Saves now; true when nothing typed is left unsaved.
    QCoro::Task<bool> guardar();
    // The close button's leaving: saves what is pending, asks before losing text, then ends
    // the page.
    QCoro::Task<void> salir();
    // Whether a dismissal may close the page now, and with which result.
    std::optional<bool> puedeCerrar() const;
    // The start picker: 30 days either side of the attention.
    QCoro::Task<void> elegirInicio();

    // Issuing saves first, lists what the rules still lack, asks, then numbers the draft (and
    // signs it at once with this device's signature when that is set to sign by itself).
    QCoro::Task<void> emitir();
    // The dialog of what the rules still lack, with its shortcuts.
    QCoro::Task<void> verLoQueFalta();
    // Discards one's own draft (the page closes) or annuls an issued certificate with a reason.
    QCoro::Task<void> anular();
    // Shows the PDF in the viewer, or offers the signed copy that is a picture in the save
    // dialog.
    QCoro::Task<void> bajar(bool firmado);
    // Uploads a copy signed elsewhere: a PDF signed with FirmaEC, or a photo of the paper.
    QCoro::Task<void> subir(bool electronica);
    // Signs the issued certificate with this device's signature (`alEmitir`: right after its
    // issue, which the messages say).
    QCoro::Task<void> firmarAqui(bool alEmitir = false);

private:
    void construirBarra(QVBoxLayout* raiz);
    void construirPie(QVBoxLayout* raiz);
    void construirFormulario();
    void mostrarCarga(const std::optional<QString>& error);
    void mostrarCertificado();
    void ponerCabecera();
    void ponerResumen();
    void ponerFirma();
    void ponerErrores();
    void redibujar();
    void ponerOcupado(bool ocupado);
    void cambiado();
    QCoro::Task<void> leerFirma();
    QCoro::Task<qint64> enviar(qint64 revision);
    // Numbers the draft and shows the issued document.
    QCoro::Task<void> enviarEmision();
    QCoro::Task<bool> confirmarFirmante(QString queSeFirma);
    QCoro::Task<bool> confirmarAvisos(QStringList avisos);
    QCoro::Task<void> completarPaciente();
    QCoro::Task<void> misDatos();

    HistoriaRemoteDataSource& datos_;
    Clock& reloj_;
    QString id_;
    std::function<QCoro::Task<bool>()> completarPaciente_;
    FileSelector* selector_ = nullptr;
    CandadoProvider* candado_ = nullptr;
    QSettings* preferencias_ = nullptr;

    std::optional<HcCertificado> certificado_;
    TextosPorClave falta_;
    std::vector<HcDiagnostico> diagnosticos_;
    std::optional<QString> desde_;
    QString reposoTipo_ = QStringLiteral("absoluto");
    QString contingencia_ = QStringLiteral("enfermedad_general");
    // The route's result: something was saved or changed while the page was open.
    bool cambios_ = false;
    // The form shows the loaded certificate as editable.
    bool conFormulario_ = false;
    // An issue, download, upload or signing runs.
    bool ocupado_ = false;
    // This device's signature for the signed-in account, once read.
    std::shared_ptr<const FirmaGuardada> firma_;
    bool firmaLeida_ = false;

    GuardadoDeBorrador* guardado_ = nullptr;

    TituloRecortado* titulo_ = nullptr;
    QLabel* estado_ = nullptr;
    QToolButton* anular_ = nullptr;
    QStackedWidget* pila_ = nullptr;
    QWidget* carga_ = nullptr;
    QWidget* lugarCabecera_ = nullptr;
    QWidget* lugarCuerpo_ = nullptr;
    QWidget* lugarFirma_ = nullptr;
    QLabel* iess_ = nullptr;
    QWidget* pie_ = nullptr;
    QPushButton* botonDeFalta_ = nullptr;
    QPushButton* emitir_ = nullptr;

    // The form, while it shows.
    QPointer<QWidget> formulario_;
    QLineEdit* ciudad_ = nullptr;
    QLabel* errorCiudad_ = nullptr;
    QLineEdit* destinatario_ = nullptr;
    QLineEdit* horaDesde_ = nullptr;
    QLabel* errorHoraDesde_ = nullptr;
    QLineEdit* horaHasta_ = nullptr;
    QLabel* errorHoraHasta_ = nullptr;
    ListaDeDiagnosticos* diagnosticosVista_ = nullptr;
    QLineEdit* dias_ = nullptr;
    QLabel* errorDias_ = nullptr;
    QPushButton* desdeBoton_ = nullptr;
    QLabel* errorDesde_ = nullptr;
    SegmentedButton* tipoDeReposo_ = nullptr;
    DesplegableRecortado* contingenciaVista_ = nullptr;
    QWidget* justificacionBloque_ = nullptr;
    QPlainTextEdit* justificacion_ = nullptr;
    QLabel* errorJustificacion_ = nullptr;
    QPlainTextEdit* observaciones_ = nullptr;
};

// Opens the certificate's editor over `contexto`'s window; true when something changed.
QCoro::Task<bool> abrirCertificado(QWidget* contexto, AperturaDeCertificado apertura);
