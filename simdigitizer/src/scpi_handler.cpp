#include "scpi_handler.h"

#include "scpi_formats.h"

namespace simdig {

Outcome Fail(Context& c, int code)
{
    c.inst.Errors().Push(code);
    return code <= -100 && code > -200 ? Outcome::Abandon : Outcome::Done;
}

std::optional<Outcome> CheckParams(Context& c, std::size_t min, std::size_t max)
{
    if (c.params.size() < min) return Fail(c, err::MissingParameter);
    if (c.params.size() > max) return Fail(c, err::ParameterNotAllowed);
    return std::nullopt;
}

bool LimitParam(Context& c, std::optional<Limit>& limit, Outcome& outcome)
{
    if (auto bad = CheckParams(c, 0, 1)) {
        outcome = *bad;
        return false;
    }
    if (c.params.empty()) return true;
    Numeric n;
    const int e = ParseNumeric(c.params[0], Unit::None, n);
    if (e == 0 && !n.limit) {
        outcome = Fail(c, err::ParameterNotAllowed);
        return false;
    }
    if (e != 0) {
        outcome = Fail(c, e);
        return false;
    }
    limit = n.limit;
    return true;
}

} // namespace simdig
