#!/usr/bin/env python3
# Writes tests/text/text_render_cases.h: the display formats modelled on their own,
# with Python's printf-style formatting (exact, as glibc's), for the
# reference rows of the renderer's tests. Run from the source tree, or give
# the output file; the test render_cases_test regenerates it and compares.
import math, re, struct
NAMES_PATTERNS = []
num = [("General","%G")]+[("0"+("."+"0"*i if i else ""),"%%0.%df"%i) for i in range(0,9)]
num += [("0E0","%0.0E")]+[("0."+"0"*i+"E+0","%%0.%dE"%i) for i in range(1,9)]
num += [("0"*w,"%%0%d.0f"%w) for w in range(2,9)]
def trunc64(v):
    if v!=v or not (-2**63 <= v < 2**63): return -2**63
    return int(v)
def low32(n): return n & 0xFFFFFFFF
def fmtfloat(pat, v):
    if math.isinf(v) or math.isnan(v):
        return pat.replace('%0','%') % v  # C pads infinities and NaNs with spaces
    s = pat % v
    return s
def norm(s):
    m = re.search(r'E([+-]?)(\d+)$', s)
    if not m: return s
    d = m.group(2).lstrip('0') or '0'
    return s[:m.start()]+'E'+m.group(1)+d
def fill(size):
    n = min(size,16)-1
    return '*'*n, -n
def clock(ms):
    h = ms//3600000; r = ms-h*3600000; mi=r//60000; r-=mi*60000; s=r//1000; m=r-s*1000
    return h,mi,s,m
def split(v):
    s = low32(trunc64(v)) & 0xFFFF
    ms = low32(trunc64((v - s + 1e-8)*86400000.0))
    h,mi,se,m = clock(ms)
    q = (s-1)//1461 if s>0 else 0
    y = 1900+4*q; s -= 1461*q
    if s<=366: leap=True; d=s
    elif s<=731: y+=1; d=s-366; leap=False
    elif s<=1096: y+=2; d=s-731; leap=False
    else: y+=3; d=s-1096; leap=False
    L=[31,29 if leap else 28,31,30,31,30,31,31,30,31,30,31]
    mo=0
    while d > L[mo] and mo<11: d-=L[mo]; mo+=1
    return dict(Y=y,Mo=mo+1,D=d,H=h,Mi=mi,S=se,MS=m)
EL = {35:("%02d:%02d",["TH","Mi"]),36:("%02d:%02d:%02d",["TH","Mi","S"]),37:("%02d:%02d:%02d.%d",["TH","Mi","S","S1"]),
38:("%02d:%02d:%02d.%02d",["TH","Mi","S","S2"]),39:("%02d:%02d:%02d.%03d",["TH","Mi","S","S3"]),40:("%02d:%02d",["TM","S"]),
41:("%02d:%02d.%d",["TM","S","S1"]),42:("%02d:%02d.%02d",["TM","S","S2"]),43:("%02d:%02d.%03d",["TM","S","S3"])}
CAL = {44:("%02d:%02d",["H","Mi"]),45:("%02d:%02d:%02d",["H","Mi","S"]),46:("%02d/%02d %02d:%02d",["Mo","D","H","Mi"]),
47:("%02d/%02d %02d:%02d:%02d",["Mo","D","H","Mi","S"]),48:("%02d/%02d/%02d",["Mo","D","Y2"]),49:("%02d/%02d/%02d %02d:%02d",["Mo","D","Y2","H","Mi"]),
50:("%02d/%02d/%02d %02d:%02d:%02d",["Mo","D","Y2","H","Mi","S"]),51:("%02d/%02d %02d:%02d",["D","Mo","H","Mi"]),
52:("%02d/%02d %02d:%02d:%02d",["D","Mo","H","Mi","S"]),53:("%02d/%02d/%02d",["D","Mo","Y2"]),54:("%02d/%02d/%02d %02d:%02d",["D","Mo","Y2","H","Mi"]),
55:("%02d/%02d/%02d %02d:%02d:%02d",["D","Mo","Y2","H","Mi","S"]),64:("%02d/%02d/%04d",["Mo","D","Y"]),65:("%02d/%02d/%04d %02d:%02d",["Mo","D","Y","H","Mi"]),
66:("%02d/%02d/%04d %02d:%02d:%02d",["Mo","D","Y","H","Mi","S"]),67:("%02d/%02d/%04d",["D","Mo","Y"]),68:("%02d/%02d/%04d %02d:%02d",["D","Mo","Y","H","Mi"]),
69:("%02d/%02d/%04d %02d:%02d:%02d",["D","Mo","Y","H","Mi","S"]),70:("%04d-%02d-%02d",["Y","Mo","D"]),71:("%04d-%02d-%02d %02d:%02d",["Y","Mo","D","H","Mi"]),
72:("%04d-%02d-%02d %02d:%02d:%02d",["Y","Mo","D","H","Mi","S"]),73:("%02d:%02d:%02d.%d",["H","Mi","S","S1"])}
def render(v, code, size):
    if size==0: return None
    if code<0 or code>73: code=0
    def fits(t): return len(t) < size
    if code<=25:
        pat = num[code][1]
        t = fmtfloat(pat, v)
        if not fits(t):
            code=0; t = fmtfloat("%G", v)
            if not fits(t): return fill(size)
        if code==0 or 10<=code<=18: t = norm(t)
        return t, len(t)
    if code<=34:
        sc = [24.0,1440.0,86400.0][(code-26)//3]; prec=(code-26)%3
        t = ("%%0.%df"%prec) % (v*sc)
        return (t,len(t)) if fits(t) else fill(size)
    if code<=43:
        if not (abs(v) < 2147483647.0): return fill(size)
        d = low32(trunc64(v))
        ms = low32(trunc64((v - d + 1e-8)*86400000.0))
        h,mi,s,m = clock(ms)
        f = dict(TH=low32(d*24+h), TM=low32(d*1440+h*60+mi), Mi=mi,S=s,S1=m//100,S2=m//10,S3=m)
        pat,args = EL[code]
        t = pat % tuple(f[a] for a in args)
        return (t,len(t)) if fits(t) else fill(size)
    if 56<=code<=63:
        t = "0x%0*X" % (code-55, low32(trunc64(v)))
        return (t,len(t)) if fits(t) else fill(size)
    f = split(v); f["Y2"]=f["Y"]%100; f["S1"]=f["MS"]//100
    pat,args = CAL[code]
    t = pat % tuple(f[a] for a in args)
    return (t,len(t)) if fits(t) else fill(size)
import math
inf=float('inf'); nan=float('nan')
numv=[0.0,-0.0,0.5,1.0,-3.0,12.5,2.5,0.125,100000.0,1234567.0,1234.5678,0.00001,1e-300,1e100,-1e30,
      123456789.98765432,1e15,9.999995,-0.000123456,inf,-inf,nan,1.7976931348623157e308,5e-324]
scv=[0.0,1.5,-0.25,1/3,0.999999,12345.678,1e20,-inf,nan]
elv=[0.0,1.5,2.75,1/24,0.5+1.5/86400,1/3,0.999999995,0.1,1e6+0.25,2147483646.5,2147483647.0,3e9,-2147483647.0,nan,inf]
calv=[0.0,0.5,1.0,59.0,60.0,61.0,366.0,367.0,1461.0,1462.0,36526.75,36526.5,37000.25,37256.999,40000.123456,65535.0,65535.999999,0.1,0.999999995]
hexv=[0.0,255.0,-1.0,3e9,4294967296.0,1.9,-1.9,65535.5,1e19,-2147483648.0,nan,inf]
# Day numbers outside 0 to 65535, whose clock reaches an hour of 100 or
# more: the hour field grows past its two digits.
wideclockv=[65536.5,100000.25,1000000.75,-1.5,70000.0]
def lit(v):
    if math.isnan(v): return "kNaN"
    if math.isinf(v): return "kInf" if v>0 else "-kInf"
    if v==0 and math.copysign(1,v)<0: return "-0.0"
    r=repr(v)
    if 'e' not in r and '.' not in r: r+='.0'
    return r
rows=[]
# Display format 0 also at the edge of its whole numbers (six digits, then
# the exponent form).
general_edge=[999999.0,-999999.0,1000000.0]
for code in range(74):
    if code==0: vs=numv[:numv.index(100000.0)+1]+general_edge+numv[numv.index(100000.0)+1:]
    elif code<=25: vs=numv
    elif code<=34: vs=scv
    elif code<=43: vs=elv
    elif 56<=code<=63: vs=hexv
    else: vs=calv+wideclockv
    for v in vs:
        t,n = render(v,code,32)
        rows.append((lit(v),code,t,n))
out=['// Reference renderings of the display formats in a 32-byte buffer: for',
'// every code, values across its group (signs, halves, the ends of its range,',
'// infinities and NaNs). Generated from a separate model of the formats.',
'#ifndef QVDYNAMIC_TESTS_TEXT_RENDER_CASES_H','#define QVDYNAMIC_TESTS_TEXT_RENDER_CASES_H','',
'#include <cstdint>','#include <limits>','','namespace render_cases {','',
'inline constexpr double kInf = std::numeric_limits<double>::infinity();',
'inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();','',
'struct RenderRow {','  double value;','  std::int32_t code;','  const char* text;  // the text in a 32-byte buffer','  std::int32_t result;','};','',
'inline constexpr RenderRow kRows[] = {']
for (l,c,t,n) in rows:
    out.append('    {%s, %d, "%s", %d},' % (l,c,t,n))
out+=['};','','}  // namespace render_cases','','#endif  // QVDYNAMIC_TESTS_TEXT_RENDER_CASES_H','']
# The output file: the first argument, else tests/text/text_render_cases.h.
import sys
open(sys.argv[1] if len(sys.argv)>1 else 'tests/text/text_render_cases.h','w').write('\n'.join(out))
print(len(rows))
