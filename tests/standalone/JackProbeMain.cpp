#include "JackLoopback.h"

#include <chrono>
#include <fstream>
#include <iostream>
#include <thread>

// Plays a signal through a JACK client and records what it gives back, as a program of its own,
// so that a test can run it under another JACK library (PipeWire's, under pw-jack) than its own.
// Files are stereo, interleaved 32-bit floats.
int main (int argc, char* argv[])
{
    if (argc != 5)
    {
        std::cerr << "usage: " << argv[0] << " SERVER CLIENT SIGNAL RECORDING\n";
        return 2;
    }

    std::ifstream input (argv[3], std::ios::binary);
    JackLoopback::Channels signal (2);

    for (float frame[2]; input.read (reinterpret_cast<char*> (frame), sizeof (frame));)
        for (size_t channel = 0; channel < 2; ++channel)
            signal[channel].push_back (frame[channel]);

    try
    {
        constexpr int extraFrames = 16 * 1024;
        JackLoopback loopback (argv[1], signal, extraFrames);
        loopback.connectThrough (argv[2]);
        loopback.start();

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);

        while (! loopback.isDone() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));

        if (! loopback.isDone())
        {
            std::cerr << "the recording did not finish\n";
            return 1;
        }

        const auto recording = loopback.recordingFromSignalStart();
        std::ofstream output (argv[4], std::ios::binary);

        for (size_t i = 0; i < recording.front().size(); ++i)
            for (const auto& channel : recording)
                output.write (reinterpret_cast<const char*> (&channel[i]), sizeof (float));
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << "\n";
        return 1;
    }

    return 0;
}
