// Start-up, the tick of the sync cycle, pause and resume. The server exchange is in
// sincronizador_intercambio.cpp.
#include "app/sincronizador.h"

#include <QFileInfo>
#include <exception>
#include <utility>

#include "app/bitacora.h"
#include "apply/servicios.h"
#include "queue/registros_fallidos.h"
#include "core/errores.h"
#include "core/funciones.h"
#include "core/puertos.h"
#include "db/dao_conexion.h"
#include "net/cls_http.h"
#include "tray/cls_systray.h"

namespace {

// Ends each line of the text that datosCambiados sends to the window.
const QString kCrLf = QStringLiteral("\r\n");

// An ErrorVB is shown as "(number) description"; any other exception shows its what() text decoded
// from the local 8-bit encoding.
QString textoDeError(const std::exception& e) {
  if (const auto* vb = dynamic_cast<const ErrorVB*>(&e))
    return QStringLiteral("(%1) %2").arg(vb->numero()).arg(vb->descripcion());
  return QString::fromLocal8Bit(e.what());
}

}  // namespace

// The constructor only wires things up; nothing connects until cargar. The retry timer is
// single-shot, and fallarArranque restarts it, so at most one retry is pending. Certificate errors
// are kept in errorTLS_ for the connection error that follows. Socket state changes reach the
// window as plain ints.
Sincronizador::Sincronizador(ConfiguracionAgente configuracion, Avisos& avisos, Reloj& reloj, clsSystray& SysTray,
                             QObject* parent)
    : QObject(parent), cfg_(std::move(configuracion)), avisos_(avisos), reloj_(reloj), SysTray_(SysTray) {
  timerOps.setTimerType(Qt::PreciseTimer);
  timerOps.setInterval(cfg_.intervaloMs);
  reintento_.setSingleShot(true);
  connect(&reintento_, &QTimer::timeout, this, &Sincronizador::reintentarArranque);
  connect(&timerOps, &QTimer::timeout, this, &Sincronizador::timerOps_Timer);
  connect(&wskConection, &QTcpSocket::connected, this, &Sincronizador::wskConection_Connect);
  connect(&wskConection, &QTcpSocket::readyRead, this, &Sincronizador::wskConection_DataArrival);
  connect(&wskConection, &QTcpSocket::disconnected, this, &Sincronizador::wskConection_Close);
  connect(&wskConection, &QTcpSocket::errorOccurred, this, &Sincronizador::wskConection_Error);
  connect(&wskConection, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errores) {
    QStringList textos;
    for (const QSslError& e : errores) textos << e.errorString();
    errorTLS_ = textos.join(QStringLiteral("; "));
  });
  connect(&wskConection, &QTcpSocket::stateChanged, this,
          [this](QAbstractSocket::SocketState e) { emit estadoSocketCambiado(static_cast<int>(e)); });
}

// The timer stops first, so no tick can start a request while the socket closes.
Sincronizador::~Sincronizador() {
  timerOps.stop();
  cerrarSocket();
}

// Catches only std::exception. The message goes to the console and into the state with the current
// time, and a database error is also checked for an unwritable file. The false return lets callers
// skip a half-made result.
bool Sincronizador::protegido(const QString& que, const std::function<void()>& f) {
  try {
    f();
    return true;
  } catch (const std::exception& e) {
    const QString texto = QStringLiteral("Error al %1: %2").arg(que, textoDeError(e));
    escribirConsola(texto);
    estado_.anotarError(texto, reloj_.ahora());
    if (const auto* vb = dynamic_cast<const ErrorVB*>(&e)) anotarErrorBase(*vb);
  }
  return false;
}

void Sincronizador::escribirConsola(const QString& mensaje) { avisos_.escribirConsola(mensaje); }

// Resets the exchange, then builds Funciones, the DAO and clsHTTP in that order. The DAO asks
// Funciones for the path through a lambda each time it needs it. A failed connect is kept in fallo
// rather than thrown, so the labels and tray are set up before terminarArranque reports it.
void Sincronizador::cargar(QWidget* ventana) {
  intercambio_ = Intercambio::Libre;
  peticion_ = Peticion::Ninguna;
  paso_ = Paso::Obtener;
  ticsEspera_ = 0;
  bufferRespuesta_.clear();
  ventana_ = ventana;

  funciones_ = std::make_unique<Funciones>(cfg_.carpetaPrograma, avisos_, reloj_);
  dao_ = std::make_unique<DAO_Conexion>(avisos_, [this] { return funciones_->getRutaBaseDatos(); });
  dao_->setTablasRequeridas(DAO_Conexion::tablasPuntoDeVenta());
  http_ = std::make_unique<clsHTTP>();
  // Opens the log here only for an explicit path. fallarArranque opens a fallback log when
  // start-up fails without one.
  if (bitacora_ && !cfg_.rutaBitacora.isEmpty()) bitacora_->abrir(cfg_.rutaBitacora);

  // A database that cannot be opened is reported once the labels are filled in; an empty
  // path is reported as a missing database below. The path is not asked for again here:
  // while Acceso is missing every request shows its message.
  QString fallo;
  try {
    dao_->conectar();  // reports the file and its provider on the console
  } catch (const std::exception& e) {
    fallo = textoDeError(e);
  }

  http_->setMetodo(QStringLiteral("POST"));
  http_->setHost(cfg_.servidor);
  http_->setURI(QStringLiteral("/"));
  // The label text is host, method and URI, each ending in CRLF. The database line is appended
  // below.
  datos_ = http_->host() + kCrLf + http_->metodo() + kCrLf + http_->URI() + kCrLf;
  emit datosCambiados(datos_);

  // Support mode is on when the execution mode reads "SOPORTE" in any case, and it keeps the
  // window shown.
  modoSoporte_ = funciones_->getModoEjecucion().toUpper() == QLatin1String("SOPORTE");
  emit ventanaVisible(modoSoporte_);
  avisos_.procesarEventos();

  rutaBaseDatos_ = funciones_->getRutaBaseDatos();
  datos_ += QStringLiteral("Base de datos: ") + rutaBaseDatos_ + kCrLf;
  emit datosCambiados(datos_);
  dao_->setDataFile(rutaBaseDatos_);

  SysTray_.Init(ventana, QStringLiteral("Sincronizador Tamsel"));
  SysTray_.SetIcon(EstadoIcono::Desconectado, QStringLiteral("Conectando"));
  vistaMostrada_ = VistaEstado{EstadoIcono::Desconectado, QString(), QStringLiteral("Conectando")};
  // hayBase is true only when the DAO ended up with a non-empty data file.
  terminarArranque(fallo, !dao_->dataFile().isEmpty());
}

// Does nothing once started. Otherwise it repeats the database part of cargar with the path read
// afresh.
void Sincronizador::reintentarArranque() {
  if (iniciado_) return;
  // A missing Acceso is told in the console only: a message box every half minute would
  // bury the desktop.
  if (!QFileInfo::exists(funciones_->rutaAcceso())) {
    // With no Acceso there is no base, and terminarArranque gives its "no existe" message. Because
    // the message repeats unchanged, fallarArranque prints it only once.
    terminarArranque(QString(), false);
    return;
  }
  const QString ruta = funciones_->getRutaBaseDatos();
  // The label is rebuilt only when Acceso now names another path.
  if (ruta != rutaBaseDatos_) {
    rutaBaseDatos_ = ruta;
    datos_ = http_->host() + kCrLf + http_->metodo() + kCrLf + http_->URI() + kCrLf + QStringLiteral("Base de datos: ") +
             rutaBaseDatos_ + kCrLf;
    emit datosCambiados(datos_);
  }
  dao_->setDataFile(ruta);
  QString fallo;
  if (!ruta.isEmpty()) {
    try {
      dao_->conectar();
    } catch (const std::exception& e) {
      fallo = textoDeError(e);
    }
  }
  terminarArranque(fallo, !ruta.isEmpty());
}

// Loads the program values, the working date and the regime, then probes the database. A database
// that cannot be written counts as a failed start-up.
void Sincronizador::terminarArranque(QString fallo, bool hayBase) {
  if (hayBase && fallo.isEmpty()) {
    try {
      cargarVariablesEntorno(*dao_, valores_);
      valores_.fechaTrabajo = dao_->getFechaSys();
      valores_.regimen = dao_->getRegimen();
      sondearBase();
      if (!estado_.baseNoEscribible.isEmpty()) fallo = QStringLiteral("Base de datos no escribible: ") + estado_.baseNoEscribible;
    } catch (const std::exception& e) {
      fallo = textoDeError(e);
    }
    // The socket needs no preparation: each request connects to cfg_.servidor:cfg_.puerto.
  }
  // A missing path replaces any other reason. The message tells an empty first line of Acceso
  // apart from a missing Acceso file.
  if (!hayBase) {
    const QString acceso = funciones_->rutaAcceso();
    fallo = QStringLiteral("No se encuentra la base de datos") +
            (QFileInfo::exists(acceso) ? QStringLiteral(" (primera linea de %1 vacia)").arg(acceso)
                                       : QStringLiteral(" (no existe %1)").arg(acceso));
  }
  if (!fallo.isEmpty()) {
    fallarArranque(fallo);
    return;
  }
  // The services are built only after a successful start-up, with the send size limit taken from
  // the configuration.
  servicios_ = std::make_unique<ServiciosSincronizador>(*dao_, valores_, reloj_, avisos_);
  servicios_->envio().setMaximoBytes(cfg_.maximoEnvio);
  reintento_.stop();
  // "Sincronizador iniciado" is printed only when an earlier attempt had failed.
  if (!motivoFallo_.isEmpty()) escribirConsola(QStringLiteral("Sincronizador iniciado"));
  motivoFallo_.clear();
  estado_.arranqueFallido.clear();
  iniciado_ = true;
  contarFallidos();
  timerOps.start();
  emit pausaCambiada(false);
  emit arrancado();
  actualizarEstado();
}

void Sincronizador::fallarArranque(const QString& fallo) {
  // Each attempt that fails the same way says nothing new.
  if (fallo != motivoFallo_) {
    escribirConsola(fallo.startsWith(QLatin1String("No se encuentra la base de datos"))
                        ? fallo
                        : QStringLiteral("No se pudo iniciar el sincronizador: ") + fallo);
    estado_.anotarError(fallo, reloj_.ahora());
  }
  motivoFallo_ = fallo;
  estado_.arranqueFallido = fallo;
  // Without a site there is no site log yet: the reason must still be kept somewhere.
  if (bitacora_ && !bitacora_->abierta() && cfg_.rutaBitacora.isEmpty())
    bitacora_->abrir(Bitacora::carpetaEstado() + QStringLiteral("/tamsel-sync.log"));
  // Closes the half-open database, so the next attempt's conectar starts from a closed connection.
  if (dao_ && dao_->conectado()) dao_->desconectar();
  actualizarEstado();
  reintento_.start(cfg_.reintentoArranqueMs);
}

void Sincronizador::descargar() {
  timerOps.stop();
  reintento_.stop();
  cerrarSocket();
  SysTray_.delIcon();
}

// Busy ticks look only at the exchange in progress. The reply deadline is measured on the clock
// from inicioIntercambio_. Without a deadline, the watchdog gives up after 251 busy ticks, about
// 200.8 s at the default 800 ms.
void Sincronizador::timerOps_Timer() {
  // Ticks that fall due while a request waits for its connection start nothing.
  if (esperandoConexion()) return;
  ++ticsRealizados_;
  if (!libre()) {
    if (inicioIntercambio_.isValid() && reloj_.ahora() >= inicioIntercambio_.addSecs(cfg_.esperaRespuestaS)) {
      respuestaVencida();
    } else if (++ticsEspera_ > kTicsWatchdog) {
      ticsEspera_ = 0;
      soltarIntercambio();
      inicioIntercambio_ = QDateTime();
      // The state is refreshed only if it still said an exchange was under way.
      if (std::exchange(estado_.enIntercambio, false)) actualizarEstado();
    }
    comprobarFin();
    return;
  }
  // With --ticks 3, ticks 1 to 3 run operations and any later tick runs none. Either way
  // comprobarFin is checked.
  if (!iniciado_ || (cfg_.limiteTics > 0 && ticsRealizados_ > cfg_.limiteTics)) {
    comprobarFin();
    return;
  }

  emit consolaVaciada();
  ticsEspera_ = 0;
  // The step moves on whether or not the operation reached the server.
  switch (paso_) {
    case Paso::Obtener:
      protegido(QStringLiteral("solicitar datos"), [this] { solicitarDatos(); });
      paso_ = Paso::Enviar;
      break;
    case Paso::Enviar:
      protegido(QStringLiteral("enviar datos"), [this] { enviarDatos(QString()); });
      paso_ = Paso::Aplicar;
      break;
    case Paso::Aplicar: {
      // Kept so the number applied can be reported: 12 pending before and 5 after prints
      // "Aplicados 7". Nothing is printed if the new count is negative.
      const qint64 antes = estado_.contadores.porAplicar;
      protegido(QStringLiteral("aplicar comunicaciones"), [this] { servicios_->aplicador().aplicarComunicacion(); });
      purgarEnviados();
      contarFallidos();
      paso_ = Paso::Obtener;
      protegido(QStringLiteral("revisar la base de datos"), [this] { sondearBase(); });
      if (antes > estado_.contadores.porAplicar && estado_.contadores.porAplicar >= 0)
        escribirConsola(QStringLiteral("Aplicados %1 registros recibidos").arg(antes - estado_.contadores.porAplicar));
      actualizarEstado();
      break;
    }
  }
  comprobarFin();
}

// Any other state is left unchanged.
void Sincronizador::soltarIntercambio() {
  if (intercambio_ == Intercambio::Esperando)
    intercambio_ = Intercambio::Libre;
  else if (intercambio_ == Intercambio::Fallido)
    intercambio_ = Intercambio::SinConexion;
}

void Sincronizador::purgarEnviados() {
  if (!servicios_) return;
  protegido(QStringLiteral("purgar enviados"), [this] { servicios_->cola().eliminarEnviados(); });
}

void Sincronizador::contarFallidos() {
  if (!servicios_) return;
  ResumenFallidos r;
  // When the summary cannot be read, the previous count and the tray note are kept.
  if (!protegido(QStringLiteral("contar los registros fallidos"), [&] { r = servicios_->aplicador().fallidos().resumen(); })) return;
  estado_.contadores.apartados = r.apartados;
  SysTray_.setNota(r.apartados > 0 ? QStringLiteral("%1 registro(s) apartado(s): tamsel-sync --failed").arg(r.apartados)
                                   : QString());
  emit fallidosContados(r.reintentando, r.apartados);
}

// Before start-up it only repeats why start-up failed. After that it toggles the timer, which
// pauses or resumes the cycle.
void Sincronizador::Command1_Click() {
  if (!iniciado_) {
    escribirConsola(QStringLiteral("El sincronizador no se inicio: ") + motivoFallo_);
    return;
  }
  if (!timerOps.isActive()) {
    timerOps.start();
    estado_.pausado = false;
    emit pausaCambiada(false);
  } else {
    timerOps.stop();
    estado_.pausado = true;
    emit pausaCambiada(true);
  }
  actualizarEstado();
}

void Sincronizador::comprobarFin() {
  // Finishes only once, only with a tick limit set, and only after that many ticks have been
  // counted and no exchange remains.
  if (terminado_ || cfg_.limiteTics <= 0 || ticsRealizados_ < cfg_.limiteTics) return;
  if (!libre()) return;
  terminado_ = true;
  timerOps.stop();
  emit terminado();
}
