#pragma once

// The colour ids that the curve editors declare (background, frame, grid and label of a curve
// editor; the sum curve and its fill of the equaliser display) and that both themes set.

enum CurveColourIds
{
    curveBackgroundColourId = 0x2001300,
    curveOutlineColourId = 0x2001301,
    curveGridColourId = 0x2001302,
    curveLabelTextColourId = 0x2001303,
    sumCurveColourId = 0x2001400,
    sumCurveFillColourId = 0x2001401,
};
