#pragma once

namespace corvane {

// Reads JSON text a byte at a time and tells the bytes that stand outside every string, where
// brackets and commas are structure, from those inside one (a quote that opens or closes a string
// counts as inside). For scans that must not parse: a depth limit, or records cut apart.
class JSONStrings {
public:
    bool outside(char c)
    {
        if (m_inString) {
            if (m_escaped)
                m_escaped = false;
            else if (c == '\\')
                m_escaped = true;
            else if (c == '"')
                m_inString = false;
            return false;
        }
        if (c == '"') {
            m_inString = true;
            return false;
        }
        return true;
    }

private:
    bool m_inString = false;
    bool m_escaped = false;
};

} // namespace corvane
