// Linear conversion of ADC counts to units.
#pragma once

class TScale {
public:
    TScale(double Gain, double Offset) : FGain(Gain), FOffset(Offset) {}
    double Apply(double X) const { return FGain * X + FOffset; }
    double Gain() const { return FGain; }
    double Offset() const { return FOffset; }

private:
    const double FGain;
    const double FOffset;
};

extern TScale* VoltageScale;
extern TScale* CurrentScale;
extern TScale* TemperatureScale;

// Creates the three scales once; they live until the process ends. Later calls do nothing.
void CreateScales();
