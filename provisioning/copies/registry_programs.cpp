/*
 * Reads the definitions of the stored programs in the `zelmora` database in two steps:
 * information_schema lists the names of a kind, then SHOW CREATE is asked for each name in turn.
 * One table of kinds drives both steps, so a single loop serves answers whose columns differ. The
 * result follows the order of that table and, within a kind, the order of its listing. A single
 * withheld definition ends the whole read with Failure, so a caller gets no partial list.
 */
#include "provisioning/copies/registry_programs.h"

#include "provisioning/connection/connection.h"
#include "provisioning/connection/failure.h"
#include "provisioning/connection/result_fields.h"
#include "provisioning/registry/registry_use.h"

#include <array>

namespace provisioning {

std::vector<RegistryProgram> registryPrograms(Connection& connection)
{
    struct Kind {
        const char* kind;
        StatementText list;
        // Counted from 0, and the base for the collation too, two columns further on: 2 and 4 for
        // a trigger or routine, 3 and 5 for an event.
        std::size_t column;  // of the definition in SHOW CREATE's answer
    };
    const std::array<Kind, 4> kinds = {{
        {"TRIGGER", {"SELECT TRIGGER_NAME FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = 'zelmora'",
                     "ORDER BY EVENT_OBJECT_TABLE, ACTION_TIMING, EVENT_MANIPULATION, ACTION_ORDER"}, 2},
        {"FUNCTION", {"SELECT ROUTINE_NAME FROM information_schema.ROUTINES",
                      "WHERE ROUTINE_SCHEMA = 'zelmora' AND ROUTINE_TYPE = 'FUNCTION' ORDER BY ROUTINE_NAME"}, 2},
        {"PROCEDURE", {"SELECT ROUTINE_NAME FROM information_schema.ROUTINES",
                       "WHERE ROUTINE_SCHEMA = 'zelmora' AND ROUTINE_TYPE = 'PROCEDURE' ORDER BY ROUTINE_NAME"}, 2},
        {"EVENT", {"SELECT EVENT_NAME FROM information_schema.EVENTS WHERE EVENT_SCHEMA = 'zelmora'",
                   "ORDER BY EVENT_NAME"}, 3},
    }};
    std::vector<RegistryProgram> programs;
    for (const Kind& kind : kinds) {
        for (const ResultRow& row : connection.query(kind.list)) {
            const std::string name = textField(row, 0);
            // name, sql_mode, [an event's time_zone,] the definition, character_set_client, collation_connection
            const std::vector<ResultRow> shown = connection.query(
                {std::string("SHOW CREATE ") + kind.kind + " `zelmora`." + quotedIdentifier(name)});
            // For a routine the definition is NULL when the login may not see its body. The size
            // test covers the farthest column read below, so an event's row needs at least six
            // columns and the others five.
            if (shown.empty() || shown.front().size() <= kind.column + 2 || !shown.front().at(kind.column))
                throw Failure("A(z) „" + name + "” definícióját a szerver nem adta ki.");
            const ResultRow& definition = shown.front();
            // A definition in column 3 marks an event, whose column 2 is its time zone; for the
            // other kinds column 2 is the definition itself.
            programs.push_back({kind.kind, name, textField(definition, kind.column), textField(definition, 1),
                                textField(definition, kind.column + 2),
                                kind.column == 3 ? std::optional(textField(definition, 2)) : std::nullopt});
        }
    }
    return programs;
}

} // namespace provisioning
