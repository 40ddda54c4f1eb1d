// pulskar_lv2_scale_points: puts the scale points of the LV2 description into their parameters'
// ranges.
//
//   pulskar_lv2_scale_points <dsp.ttl>
//
// JUCE 7's LV2 description writer gives each choice parameter its real range (Clock Multiplier
// 0 .. 8) but writes the values of its scale points as fractions of that range (0, 0.125 ... 1),
// so a host's menu would offer labels at values that select other choices. The build runs this
// right after the description is written and rewrites each scale point's value as
// minimum + fraction * (maximum - minimum), the value its label stands for. JUCE 8 writes them
// right; the build does not run it there.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace
{
bool numberAfter (const std::string& line, const std::string& key, double& value)
{
    const auto at = line.find (key);
    if (at == std::string::npos)
        return false;
    std::istringstream in (line.substr (at + key.size()));
    return static_cast<bool> (in >> value);
}

std::string format (double value)
{
    if (std::abs (value - std::round (value)) < 1.0e-6)
        value = std::round (value);
    char text[64];
    std::snprintf (text, sizeof text, "%.9g", value);
    return text;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: pulskar_lv2_scale_points <dsp.ttl>\n";
        return 2;
    }

    std::ifstream in (argv[1]);
    if (! in)
    {
        std::cerr << "pulskar_lv2_scale_points: cannot read " << argv[1] << "\n";
        return 1;
    }

    // The description is written anew before each run; a file that already carries the mark was
    // rewritten before and stays as it is.
    const std::string mark = "# pulskar: scale points in range";
    std::ostringstream out;
    std::string line;
    if (std::getline (in, line) && line == mark)
        return 0;
    out << mark << '\n';
    in.clear();
    in.seekg (0);
    double minimum = 0.0, maximum = 1.0;
    int rewritten = 0;
    while (std::getline (in, line))
    {
        if (line.rfind ("plug:", 0) == 0)
            minimum = 0.0, maximum = 1.0; // a new subject: ranges do not carry over

        double value = 0.0;
        if (numberAfter (line, "lv2:minimum ", value))
            minimum = value;
        else if (numberAfter (line, "lv2:maximum ", value))
            maximum = value;
        else if (numberAfter (line, "rdf:value ", value))
        {
            const auto at = line.find ("rdf:value ");
            line = line.substr (0, at) + "rdf:value " + format (minimum + value * (maximum - minimum)) + " ;";
            ++rewritten;
        }
        out << line << '\n';
    }
    in.close();

    std::ofstream file (argv[1], std::ios::trunc);
    file << out.str();
    if (! file.flush())
    {
        std::cerr << "pulskar_lv2_scale_points: cannot write " << argv[1] << "\n";
        return 1;
    }
    std::cout << "pulskar_lv2_scale_points: " << rewritten << " scale points in range\n";
    return 0;
}
