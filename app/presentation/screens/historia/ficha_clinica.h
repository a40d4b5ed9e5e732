#pragma once

#include "presentation/screens/historia/historia_screen.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ApiException;
class CabeceraDeFicha;
class ContenidoDePestanas;
class FranjaDeAlergias;
class QFrame;
class QLabel;
class QTabBar;
class QVBoxLayout;
class SegmentedButton;
class TextosPorClave;
enum class Icono;
struct AccionesDeListas;
struct EscritosDeFicha;
struct HcAcceso;
struct HcConsulta;
struct HcFicha;

// The labels of the missing identification items the banner names, in the order of `falta`:
// only the patient's names, surnames, birth date, sex and ethnicity are named.
QStringList etiquetasQueFaltan(const TextosPorClave& falta);

// "Faltan datos que pide el MSP: sexo, etnia." when `falta` holds any key other than
// "paciente.alergias" (the allergy strip already says that one); none otherwise.
std::optional<QString> avisoDeIdentificacion(const TextosPorClave& falta);

// The growth tab is for patients up to 18 whose birth date is known.
bool conCrecimiento(const HcFicha& ficha);

// How the access log writes what someone did with the record.
struct QueHizo {
    Icono icono;
    QString texto;
};
QueHizo queHizo(const QString& accion);

// An access log row's line under the user: what was done, " · " and when, and the offline note
// "(se anotó el …, al volver la conexión)"; dates as "d MMM y, HH:mm" in Spanish.
QString lineaDeAcceso(const HcAcceso& acceso);

// A tab body made of parts chosen with a segmented control ("partes-" + identifier). The chosen
// index is kept in `memoria` under the identifier, so it survives switching tabs and reloads.
class ConPartes : public QWidget {
    Q_OBJECT
public:
    struct Parte {
        QString titulo;
        std::function<QWidget*()> vista;
    };

    ConPartes(QString identificador, std::vector<Parte> partes, QHash<QString, int>* memoria,
              QWidget* parent = nullptr);

    int elegida() const { return elegida_; }
    SegmentedButton* control() const { return control_; }
    QWidget* vista() const { return vista_; }

private:
    void mostrar(int indice);

    QString identificador_;
    std::vector<Parte> partes_;
    QHash<QString, int>* memoria_;
    int elegida_ = 0;
    SegmentedButton* control_ = nullptr;
    QVBoxLayout* lugar_ = nullptr;
    QPointer<QWidget> vista_;
};

// One patient's clinical file, made for one (patient, consultation) pair of the address: the
// header, the allergy strip, the missing-identification banner and the tabs, loaded from the
// data source after the first frame and again after every write. Loads are numbered: an answer
// overtaken by a newer load is dropped, so a late old file never hides a newer one. A failed
// load shows in place of the whole file until the next one starts. Each file that arrives is
// drawn again in the tab in view, which keeps its part and its place in the list.
//
// Keys: "ficha-clinica"; the spinner "ficha-cargando"; the failure "ficha-error" (or
// "ficha-falta-segundo-factor" with "Ir a Ajustes"); the banner "ficha-falta-msp" with
// "ficha-falta-msp-texto" and "ficha-completar"; the tabs "ficha-pestanas" ("pestana-" + value
// as tab data); the date picker "ficha-nacimiento"; the access log "ficha-accesos". The tabs'
// views are those of listas_de_ficha.h (summary, consultations, history) and ficha_etapa2.h
// (exams, vaccines, files).
class FichaClinica : public QWidget {
    Q_OBJECT
public:
    // `pacienteId` is never empty; `consultaId` names a consultation to open once, if any.
    FichaClinica(const ServiciosDeHistoria& servicios, QString pacienteId,
                 std::optional<QString> consultaId, QWidget* parent = nullptr);
    ~FichaClinica() override;

    const QString& pacienteId() const { return pacienteId_; }
    const std::optional<QString>& consultaId() const { return consultaId_; }
    // The file shown; null before the first answer.
    const HcFicha* ficha() const { return ficha_.get(); }
    bool cargando() const { return cargando_; }
    // The number of the newest load.
    int cargas() const { return cargas_; }

    CabeceraDeFicha* cabecera() const { return cabecera_; }
    FranjaDeAlergias* franja() const { return franja_; }
    QTabBar* pestanas() const { return barra_; }
    // The content of the tab shown.
    QWidget* contenido() const;

    // (Re)loads the file; what is shown stays until the answer.
    QCoro::Task<void> cargar();
    // Runs a write, then reloads; a refusal shows its message in the message bar.
    QCoro::Task<void> hacer(std::function<QCoro::Task<void>()> escrito);
    // Asks the reason for a correction, then runs the write with it through hacer().
    QCoro::Task<void> editar(std::function<QCoro::Task<void>(QString motivo)> escrito);
    // hacer() and editar() for the lists of the file; a correction's fields go with
    // "motivoCambio" set to the reason. They do nothing once the file is gone.
    EscritosDeFicha escritos();
    // The identification dialog; reloads and gives true when it saved.
    QCoro::Task<bool> completarPaciente();
    // Sets or corrects the birth date; a correction asks its reason.
    QCoro::Task<void> fechaDeNacimiento();
    QCoro::Task<void> verCambios();
    QCoro::Task<void> verAccesos();
    // Opens a consultation without appointment (offline, a local draft) and its editor; the
    // user's own open draft without appointment, when the file holds one, is opened instead.
    QCoro::Task<void> nuevaConsulta();
    // The PDF of the record or of one finalised consultation, chosen in elegirPdf, in the
    // viewer; optionally as a copy signed with this device's signature.
    QCoro::Task<void> pdf(std::optional<QString> consultaId = std::nullopt);
    // A new prescription, or a certificate of the kind "atencion" or "reposo": from a
    // consultation of the file or a new one without appointment, opened in its editor; the file
    // reloads once the editor closes.
    QCoro::Task<void> nuevaReceta();
    QCoro::Task<void> nuevoCertificado(QString tipo);
    // An existing prescription or certificate in its editor; the file reloads when it changed.
    QCoro::Task<void> abrirReceta(QString id);
    QCoro::Task<void> abrirCertificado(QString id);

private:
    struct Pestana {
        QString valor;
        QString titulo;
    };

    void pintar();
    void ponerPestanas();
    QWidget* construirPestana(int indice);
    AccionesDeListas accionesDeListas();
    // Opens the consultation in its editor; the file reloads when the editor changed something.
    QCoro::Task<void> abrir(HcConsulta consulta);
    // The consultation a new document comes from, chosen by `elegir`; an empty choice creates
    // one without appointment. None when cancelled, on a failure (told in the message bar) or
    // once the file is gone.
    QCoro::Task<std::optional<QString>> consultaParaDocumento(
        std::function<QCoro::Task<std::optional<QString>>(QWidget*, const HcFicha&)> elegir);
    // Creates a document from the consultation `elegir` gives (consultaParaDocumento), opens its
    // editor and reloads once it closes, whatever it answered; a refusal shows its message and
    // reloads nothing.
    QCoro::Task<void> crearYAbrir(
        std::function<QCoro::Task<std::optional<QString>>(QWidget*, const HcFicha&)> elegir,
        std::function<QCoro::Task<QString>(QString consulta)> crear,
        std::function<QCoro::Task<bool>(QString id)> abrir);
    // Opens a document's editor (abrirReceta, abrirCertificado) with what the file offers it.
    template <class Apertura>
    Apertura aperturaDe(QString id);
    QWidget* sinAcceso();
    void alMenu(const QString& valor);

    ServiciosDeHistoria servicios_;
    QString pacienteId_;
    std::optional<QString> consultaId_;
    std::unique_ptr<HcFicha> ficha_;
    std::unique_ptr<ApiException> fallo_;
    bool cargando_ = true;
    // The consultation of the address is opened once, whatever later loads bring.
    bool consultaAbierta_ = false;
    int cargas_ = 0;
    // Files received, and the one the tab in view was built from.
    int recibidas_ = 0;
    int enPestana_ = 0;
    // The chosen part of each ConPartes, by identifier.
    QHash<QString, int> partes_;
    QList<Pestana> puestas_;

    QVBoxLayout* columna_ = nullptr;
    QWidget* giro_ = nullptr;
    QWidget* archivo_ = nullptr;
    CabeceraDeFicha* cabecera_ = nullptr;
    FranjaDeAlergias* franja_ = nullptr;
    QFrame* falta_ = nullptr;
    QLabel* faltaTexto_ = nullptr;
    QTabBar* barra_ = nullptr;
    ContenidoDePestanas* contenido_ = nullptr;
    QPointer<QWidget> enLugar_;
};
