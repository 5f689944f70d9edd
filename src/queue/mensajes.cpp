/*
 * Sends and lists chat messages and queues support requests. setMensaje writes the line into
 * MENSAJE and, in one transaction, a row-image record (Servicio 2, table kMensajes, function "A")
 * addressed to the central server. setEMailSoporte hands a service request to ColaComunicaciones.
 * getListaMensajes reads back lines with PRIORIDAD -2, the value setMensaje stores.
 */
#include "queue/mensajes.h"

#include "core/conversiones.h"
#include "db/dao_conexion.h"
#include "queue/cola_comunicaciones.h"
#include "queue/registro_cambio.h"
#include "queue/tablas_registro.h"

ServicioMensajes::ServicioMensajes(DAO_Conexion& dao, ColaComunicaciones& cola) : dao_(dao), cola_(cola) {}

void ServicioMensajes::setMensaje(const QString& Mensaje) {
  // The text and the site identifier go through ValidarSql because both are spliced into the
  // statement text rather than bound as parameters.
  const QString texto = DAO_Conexion::ValidarSql(Mensaje);
  const QString s = DAO_Conexion::ValidarSql(dao_.getSyASys());
  // A line stored but never queued would never reach the server.
  Transaccion t(dao_);
  dao_.comando(QStringLiteral("INSERT INTO MENSAJE(mensaje, destino, origen, PRIORIDAD) VALUES ('") + texto +
               QStringLiteral("', 'SERVIDOR', 'LOCAL', -2)"));
  dao_.comando(
      QStringLiteral("INSERT INTO COMUNICACIONES(Servicio, Tabla, Origen, Destino, Funcion, Campo1, Campo2, "
                     "Campo3, Campo4) VALUES (") +
      QString::number(registroCambio::kServicioFila) + QStringLiteral(", ") +
      QString::number(tablaRegistro::kMensajes) + QStringLiteral(", '") + s + QStringLiteral("', '") +
      registroCambio::servidorCentral() + QStringLiteral("', 'A', '") + texto +
      QStringLiteral("', 'CHAT', 'LOCAL', 1)"));
  t.commit();
}

void ServicioMensajes::setEMailSoporte(const QString& cliente, const QString& Mensaje, const QString& Telefono) {
  if (Mensaje.isEmpty()) return;
  // The four values land in Campo1 to Campo4: the customer, the message, the name from
  // getNombreCliente and the phone.
  cola_.setSolicitudServicio(20, {Variant(cliente), Variant(Mensaje), Variant(dao_.getNombreCliente()), Variant(Telefono)});
}

QList<clsMensaje> ServicioMensajes::getListaMensajes() {
  QList<clsMensaje> lista;
  db::RecordsetPtr rs = dao_.Query(QStringLiteral("SELECT TOP 15 * FROM MENSAJE WHERE PRIORIDAD = -2 ORDER by ID DESC "));
  if (!DAO_Conexion::RsVacio(rs)) {
    for (; !rs->eof(); rs->moveNext()) {
      clsMensaje m;
      m.setId(vb::CLng(rs->value(QStringLiteral("id"))));
      const Variant mensaje = rs->value(QStringLiteral("Mensaje"));
      m.setMensaje(mensaje.esNulo() ? QString() : vb::CStr(mensaje));
      const Variant origen = rs->value(QStringLiteral("Origen"));
      m.setOrigen(origen.esNulo() ? QString() : vb::CStr(origen));
      const Variant fecha = rs->value(QStringLiteral("Fecha"));
      // A Fecha that is not a date gets a fixed fallback date, so every message carries one.
      m.setFecha(vb::IsDate(fecha) ? vb::CDate(fecha) : QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
      lista.append(m);
    }
  }
  // Events are processed once the list is built, whether or not any rows were found.
  dao_.avisos().procesarEventos();
  return lista;
}
