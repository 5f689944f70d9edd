// The command-line side of failing records: --failed lists them, --retry puts one (or all)
// back in the apply pass at once, --discard removes one after a person decided. They open the
// site database named in Acceso directly and work while an agent runs on the same folder
// (they do not take the folder's lock); the running agent sees the change at its next pass.
#pragma once

#include <QString>
#include <cstdint>

class QIODevice;

enum class ComandoFallidos { Listar, Reintentar, Descartar };

// id: the record (0 with Reintentar: every failing record). Writes the answer to salida and
// problems to errores; returns the exit code: 0 done, 1 nothing to do or a database error,
// 2 no configuration.
int ejecutarComandoFallidos(ComandoFallidos comando, int32_t id, const QString& carpetaConfiguracion, QIODevice& salida,
                            QIODevice& errores);
