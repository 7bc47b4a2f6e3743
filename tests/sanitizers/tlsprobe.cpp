// A library with one thread-local value, opened at run time: glibc gives each thread that reads
// the value a block of its own from the heap.

thread_local long tlsProbeValue = 0;

extern "C" long* kvTlsProbe()
{
    return &tlsProbeValue;
}
