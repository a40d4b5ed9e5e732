#pragma once

#include "core/utils/clock.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AgendaRemoteDataSource;
class AppListView;
class AppRouter;
class ApiException;
class AuthProvider;
class BusquedaDePacientes;
class CandadoProvider;
class FichaClinica;
class FileSelector;
class HistoriaRemoteDataSource;
class PilaDePaginas;
class QDate;
class QLineEdit;
class QPushButton;
class QProgressBar;
class QSettings;
class QVBoxLayout;
class SegundoFactorRemoteDataSource;
struct HcPacienteResumen;

// What the screens of the clinical record reach: they keep their own state and call the data
// source themselves, with no holder.
struct ServiciosDeHistoria {
    HistoriaRemoteDataSource& historia;
    SegundoFactorRemoteDataSource& segundoFactor;
    Clock& reloj;
    AuthProvider& auth;
    AppRouter& router;
    CandadoProvider* candado = nullptr;
    QSettings* preferencias = nullptr;
    // The desktop's file dialogs (ElegirArchivo, GuardarArchivo are made over it); without one
    // nothing can be saved and the export says so.
    FileSelector* selector = nullptr;
    // Finds or opens a patient's WhatsApp chat; without it the file offers no chat.
    AgendaRemoteDataSource* agenda = nullptr;
    // Creates a patient over `sobre`, starting from the name `nombre`: the new patient's id, or
    // none when it was cancelled. Without one the identification dialog (altaDePacienteMsp)
    // does it.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* sobre, QString nombre)>
        altaDePaciente{};
};

// The second line of a patient's row: "CI " and the cédula, the age ("1 año", "3 años") when
// known and "última consulta " with the local date as "d MMM y" when known, joined by " · ".
QString subtituloDeHistoria(const HcPacienteResumen& paciente);

// The first character of the name in upper case, "?" for an empty name.
QString inicialDelNombre(const QString& nombre);

// The name a new patient starts with after a search: the trimmed text, or nothing when it
// holds a digit (a cédula was searched).
QString nombreParaAgregar(const QString& buscado);

// "historias-2026-03-07.zip" on 7 March 2026.
QString nombreDeLaExportacion(const QDate& dia);

// The list of every patient of the practice: searched by name or cédula 350 ms after the last
// edit, only the newest answer shown (a counter numbers the loads), a file opened by a row, a
// patient added, every record exported as one ZIP (owners and administrators), and a nudge
// towards two-step verification while the account has it off. A list refused for want of that
// verification replaces the whole screen with the way to the settings.
//
// Keys: the search "historia-buscar", the add button "historia-agregar", the export button
// "historia-exportar", the list "historia-lista", the amber box "historia-segundo-factor" with
// "historia-activar", and in place of the list "historia-cargando", "historia-vacio",
// "historia-error"; the whole-screen refusal is "historia-falta-segundo-factor", its way out
// "historia-ir-a-ajustes". The export's question is "historia-confirmar-exportacion", its
// refusal for want of two-step verification "historia-exportar-segundo-factor".
class ListaDeHistorias : public QWidget {
    Q_OBJECT
public:
    enum class SegundoFactor { desconocido, activado, apagado };

    explicit ListaDeHistorias(ServiciosDeHistoria servicios, QWidget* parent = nullptr);
    ~ListaDeHistorias() override;

    QLineEdit* buscar() const;
    AppListView* lista() const;
    bool cargando() const { return cargando_; }
    bool exportando() const { return exportando_; }
    SegundoFactor segundoFactor() const { return segundoFactor_; }
    // The newest request's number.
    int pedidos() const { return pedidos_; }

    QCoro::Task<void> cargar();
    QCoro::Task<void> mirarSegundoFactor();
    QCoro::Task<void> agregar();
    QCoro::Task<void> exportar();

Q_SIGNALS:
    // The user asked to switch two-step verification on; the screen opens its page and calls
    // mirarSegundoFactor() once that page is gone.
    void activarSegundoFactorPedido();

private:
    class Modelo;

    void pintar();
    void ponerExportar();
    void abrir(int fila);
    QWidget* vacio();
    QWidget* faltaSegundoFactor(const QString& mensaje);
    QCoro::Task<void> guardarExportacion(QByteArray bytes);

    ServiciosDeHistoria servicios_;
    bool cargando_ = true;
    std::unique_ptr<ApiException> fallo_;
    int pedidos_ = 0;
    SegundoFactor segundoFactor_ = SegundoFactor::desconocido;
    bool exportando_ = false;

    QWidget* cuerpo_ = nullptr;
    BusquedaDePacientes* busqueda_ = nullptr;
    QPushButton* exportar_ = nullptr;
    QProgressBar* giro_ = nullptr;
    QWidget* cajaSegundoFactor_ = nullptr;
    QVBoxLayout* raiz_ = nullptr;
    Modelo* modelo_ = nullptr;
    QPointer<QWidget> enLugarDeTodo_;
};

// The one screen of the clinical record that the router knows ("/historia"): the patient list,
// or with a `paciente` in the address that patient's file, made anew for each (patient,
// consultation) pair since the router builds a page per address. Pages it opens over itself
// (the two-step set-up, "historia-pagina-segundo-factor") stack over it with a back bar.
class HistoriaScreen : public QWidget {
    Q_OBJECT
public:
    // An empty `paciente` counts as none: the list shows.
    HistoriaScreen(ServiciosDeHistoria servicios, std::optional<QString> paciente,
                   std::optional<QString> consulta, QWidget* parent = nullptr);

    // Whichever the address asked for; the other is null.
    ListaDeHistorias* lista() const { return lista_; }
    FichaClinica* ficha() const { return ficha_; }
    PilaDePaginas* pila() const { return pila_; }

private:
    void activarSegundoFactor();

    ServiciosDeHistoria servicios_;
    ListaDeHistorias* lista_ = nullptr;
    FichaClinica* ficha_ = nullptr;
    PilaDePaginas* pila_ = nullptr;
};
