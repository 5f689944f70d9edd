/*
 * Builds the agent status report for a configuration folder, both as JSON and as text.
 * agenteEnMarcha reads the folder's lock file to find a live agent's pid. consultarEstado then
 * opens the site database named in Acceso through a DAO with silent notices to get the site,
 * client name and queue counts, and reads the agent's saved state file. A failing step adds a
 * problem to the list instead of stopping the report. The result is detenido when no agent runs or
 * the database could not be read; otherwise it is bien or degradado, depending on whether problems
 * were found.
 */
#include "app/consulta_estado.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QSysInfo>
#include <cerrno>
#include <exception>

#include <signal.h>

#include "app/bitacora.h"
#include "app/estado_agente.h"
#include "core/errores.h"
#include "core/funciones.h"
#include "db/dao_conexion.h"
#include "queue/contadores_cola.h"

namespace {

// Notices of a reader that shows nothing: the report says what went wrong.
class AvisosMudos : public Avisos {
 public:
  void escribirConsola(const QString&) override {}
  void mostrarGlobo(const QString&, int, const QString&, int) override {}
  void mostrarMensaje(const QString&, IconoMensaje, const QString&) override {}
  // Any question is answered with its default, so reading never waits on a person.
  QString pedirTexto(const QString&, const QString&, const QString& porDefecto) override { return porDefecto; }
  void procesarEventos() override {}
};

QString textoDeError(const std::exception& e) {
  // An ErrorVB shows its number and description; any other exception shows its what() text.
  if (const auto* vb = dynamic_cast<const ErrorVB*>(&e)) return QStringLiteral("(%1) %2").arg(vb->numero()).arg(vb->descripcion());
  return QString::fromLocal8Bit(e.what());
}

// An invalid date prints as empty text.
QString fechaTexto(const QDateTime& d) { return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString(); }

}  // namespace

qint64 agenteEnMarcha(const QString& carpeta) {
  QLockFile bloqueo(QDir(carpeta).filePath(QStringLiteral("Acceso.lock")));
  qint64 pid = 0;
  QString maquina, programa;
  // No readable lock info, or no positive pid, means no agent.
  if (!bloqueo.getLockInfo(&pid, &maquina, &programa) || pid <= 0) return 0;
  // A lock taken on another host cannot be checked with kill here, so it counts as not running; an
  // empty host name is treated as local.
  if (!maquina.isEmpty() && maquina != QSysInfo::machineHostName()) return 0;
  // A lock left by a process that died is not a running agent.
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return 0;
  // Reached when kill with signal 0 succeeded or failed with EPERM; EPERM means the process exists
  // but belongs to another user.
  return pid;
}

InformeEstado consultarEstado(const QString& carpeta, const QDateTime& ahora, const QString& rutaEstado) {
  InformeEstado r;
  QJsonObject& j = r.json;
  const QString acceso = QDir(carpeta).filePath(QStringLiteral("Acceso"));
  const qint64 pid = agenteEnMarcha(carpeta);
  j[QStringLiteral("carpeta")] = carpeta;
  j[QStringLiteral("enMarcha")] = pid > 0;
  j[QStringLiteral("pid")] = pid;

  QStringList problemas;
  // rutaBaseEnAcceso is called only when Acceso exists; a missing file leaves the path empty.
  const QString ruta = QFile::exists(acceso) ? Funciones::rutaBaseEnAcceso(acceso) : QString();
  j[QStringLiteral("baseDatos")] = ruta;
  AvisosMudos mudos;
  DAO_Conexion dao(mudos, [ruta] { return ruta; });
  ContadoresCola cuentas;
  QString sitio, nombre;
  bool baseLeida = false;
  if (!QFile::exists(acceso)) {
    problemas << QStringLiteral("no existe %1").arg(acceso);
  } else if (ruta.isEmpty()) {
    problemas << QStringLiteral("primera linea de %1 vacia").arg(acceso);
  } else {
    try {
      dao.setDataFile(ruta);
      dao.setTablasRequeridas(DAO_Conexion::tablasPuntoDeVenta());
      dao.conectar(true);
      sitio = dao.getSyASys();
      // The client name is optional: an ErrorVB here leaves it empty without adding a problem.
      try {
        nombre = dao.getNombreCliente();
      } catch (const ErrorVB&) {
      }
      cuentas = contarCola(dao, sitio);
      // baseLeida is set only after the site and the counts were read; an exception before this
      // point leaves the counts at their defaults and records the problem.
      baseLeida = true;
    } catch (const std::exception& e) {
      problemas << QStringLiteral("no se puede leer la base de datos: ") + textoDeError(e);
    }
  }

  EstadoAgente guardado;
  // An explicit rutaEstado wins; otherwise the file is <carpetaEstado>/<sitio>.estado, and with no
  // known site no state file is read.
  const QString archivoEstado =
      !rutaEstado.isEmpty() ? rutaEstado
                            : (sitio.isEmpty() ? QString() : Bitacora::carpetaEstado() + QLatin1Char('/') + sitio + QStringLiteral(".estado"));
  QFile f(archivoEstado);
  // A missing or unreadable state file leaves guardado default-built.
  if (!archivoEstado.isEmpty() && f.open(QIODevice::ReadOnly))
    guardado = EstadoAgente::desdeJson(QJsonDocument::fromJson(f.readAll()).object());

  j[QStringLiteral("sitio")] = sitio;
  j[QStringLiteral("nombre")] = nombre;
  // The saved summary is shown only while an agent is running; otherwise the state reads Detenido.
  j[QStringLiteral("estado")] = pid > 0 ? guardado.resumen() : QStringLiteral("Detenido");
  j[QStringLiteral("ultimoIntercambio")] = fechaTexto(guardado.ultimoIntercambio);
  j[QStringLiteral("porEnviar")] = cuentas.porEnviar;
  j[QStringLiteral("porAplicar")] = cuentas.porAplicar;
  j[QStringLiteral("apartados")] = cuentas.apartados;
  j[QStringLiteral("ultimoError")] = guardado.ultimoError;
  j[QStringLiteral("momentoUltimoError")] = fechaTexto(guardado.momentoUltimoError);

  // prepend puts the not-running problem first in the list.
  if (pid <= 0) problemas.prepend(QStringLiteral("el sincronizador no esta en marcha"));
  if (pid <= 0 || !baseLeida) {
    r.codigo = InformeEstado::kDetenido;
  } else {
    // Staleness is checked only for a running agent with a readable database; secsTo counts
    // seconds from the last exchange to ahora, so a limit of 15 minutes would mean 900 seconds.
    if (!guardado.ultimoIntercambio.isValid())
      problemas << QStringLiteral("sin intercambios con el servidor");
    else if (guardado.ultimoIntercambio.secsTo(ahora) > InformeEstado::kMinutosSinIntercambio * 60)
      problemas << QStringLiteral("ultimo intercambio hace mas de %1 minutos").arg(InformeEstado::kMinutosSinIntercambio);
    if (cuentas.apartados > 0) problemas << QStringLiteral("%1 registros apartados").arg(cuentas.apartados);
    r.codigo = problemas.isEmpty() ? InformeEstado::kBien : InformeEstado::kDegradado;
  }
  // r.codigo indexes this table, so the three codes must be 0, 1 and 2 in this order.
  static const char* const kResultados[] = {"bien", "degradado", "detenido"};
  j[QStringLiteral("codigo")] = r.codigo;
  j[QStringLiteral("resultado")] = QLatin1String(kResultados[r.codigo]);
  j[QStringLiteral("problemas")] = QJsonArray::fromStringList(problemas);

  auto linea = [&r](const QString& nombreCampo, const QString& valor) { r.texto += nombreCampo + QStringLiteral(": ") + valor + QLatin1Char('\n'); };
  linea(QStringLiteral("Sede"), sitio.isEmpty() ? QStringLiteral("desconocida") : sitio);
  linea(QStringLiteral("Nombre"), nombre);
  linea(QStringLiteral("Base de datos"), ruta);
  linea(QStringLiteral("Sincronizador"), pid > 0 ? QStringLiteral("en marcha (pid %1)").arg(pid) : QStringLiteral("detenido"));
  if (pid > 0) linea(QStringLiteral("Estado"), guardado.resumen());
  linea(QStringLiteral("Ultimo intercambio"),
        guardado.ultimoIntercambio.isValid() ? fechaTexto(guardado.ultimoIntercambio) : QStringLiteral("ninguno"));
  // The counts are printed only when the database was read; the JSON carries them in every case.
  if (baseLeida) {
    linea(QStringLiteral("Por enviar"), QString::number(cuentas.porEnviar));
    linea(QStringLiteral("Recibidos por aplicar"), QString::number(cuentas.porAplicar));
    linea(QStringLiteral("Apartados"), QString::number(cuentas.apartados));
  }
  linea(QStringLiteral("Ultimo error"), guardado.ultimoError.isEmpty()
                                            ? QStringLiteral("ninguno")
                                            : guardado.ultimoError + QStringLiteral(" (") + fechaTexto(guardado.momentoUltimoError) + QLatin1Char(')'));
  // The result line joins every problem with "; ", for example "detenido: el sincronizador no esta
  // en marcha; no existe ...".
  linea(QStringLiteral("Resultado"), QLatin1String(kResultados[r.codigo]) +
                                         (problemas.isEmpty() ? QString() : QStringLiteral(": ") + problemas.join(QStringLiteral("; "))));
  return r;
}
