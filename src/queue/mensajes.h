// Short text messages between this site and the central server: a chat line stored in
// MENSAJE and queued for the server, a support request queued as a service request, and
// the latest chat lines as clsMensaje records.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>

class DAO_Conexion;
class ColaComunicaciones;

// One message in memory.
class clsMensaje {
 public:
  int32_t getId() const { return id_; }
  void setId(int32_t id) { id_ = id; }
  const QString& getMensaje() const { return mensaje_; }
  void setMensaje(const QString& mensaje) { mensaje_ = mensaje; }
  const QString& getOrigen() const { return origen_; }
  void setOrigen(const QString& origen) { origen_ = origen; }
  const QString& getDestino() const { return destino_; }
  void setDestino(const QString& destino) { destino_ = destino; }
  const QDateTime& Fecha() const { return fecha_; }
  void setFecha(const QDateTime& fecha) { fecha_ = fecha; }

 private:
  int32_t id_ = 0;
  QString mensaje_;
  QString origen_;
  QString destino_;
  QDateTime fecha_;
};

class ServicioMensajes {
 public:
  ServicioMensajes(DAO_Conexion& dao, ColaComunicaciones& cola);

  // Stores the chat line locally and queues it for the server, both or neither.
  void setMensaje(const QString& Mensaje);
  // Queues a support request (table 20); nothing when Mensaje is empty.
  void setEMailSoporte(const QString& cliente, const QString& Mensaje, const QString& Telefono);
  // The 15 newest chat lines, newest first.
  QList<clsMensaje> getListaMensajes();

 private:
  DAO_Conexion& dao_;
  ColaComunicaciones& cola_;
};
