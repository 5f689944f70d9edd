// EnvioPorLotes: how much of the outbound queue goes in one send, so that a batch the server
// refuses never stalls the queue behind it.
//
// A batch holds at most tamanoLote() records (100 at first) and at most maximoBytes() of
// JSON: the smaller of a configured cap (8 MiB by default) and what the server announced or
// showed by refusing a larger request. When the server refuses a send with a 4xx status, the
// next batches are halved, down to one record; a single record the server refuses on its own,
// or one larger than the cap on its own, is set aside (RegistrosFallidos) with the reason and
// the records after it go out. Accepted sends let the batch grow back. A 5xx status, a
// refusal that is not about the batch (401, 403, 404, 405, 407, 408, 429) or a connection
// error changes nothing: the same batch is sent again.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

// The reply header in which a server announces the largest request body it takes.
inline constexpr const char* kCabeceraLimiteCuerpo = "X-Limite-Cuerpo";

class ColaComunicaciones;
class RegistrosFallidos;
class Avisos;
class Reloj;

class EnvioPorLotes {
 public:
  static constexpr qint64 kMaximoBytesPorDefecto = qint64(8) * 1024 * 1024;

  EnvioPorLotes(ColaComunicaciones& cola, RegistrosFallidos& fallidos, Avisos& avisos, Reloj& reloj);

  // The configured cap; 0 or less: the default.
  void setMaximoBytes(qint64 bytes);
  // A limit the server announced for the body of a request; 0 or less: none.
  void anunciarLimite(qint64 bytes);

  // The JSON text of the next batch, or "null" when nothing is due.
  QString siguienteLote();
  // The answer to the last batch: code is the HTTP status; motivo what the server said.
  void respuesta(int codigo, const QString& motivo);

  int tamanoLote() const { return tamano_; }
  qint64 maximoBytes() const;
  const std::vector<int32_t>& idsEnviados() const { return ids_; }

 private:
  void apartar(int32_t id, const QString& motivo);

  ColaComunicaciones& cola_;
  RegistrosFallidos& fallidos_;
  Avisos& avisos_;
  Reloj& reloj_;
  qint64 maximoConfigurado_ = kMaximoBytesPorDefecto;
  qint64 limiteServidor_ = 0;  // announced, or learnt from a refused request; 0: none
  int tamano_;
  std::vector<int32_t> ids_;  // of the last batch
  qint64 bytes_ = 0;          // of the last batch
};
