#ifdef GL_ES
precision mediump int;
precision mediump float;
#endif

uniform float iHeight;
uniform float iTime;
uniform float iWidth;
uniform float iRed;
uniform float iGreen;
uniform float iBlue;

void main()
{
    vec2 iResolution = vec2(iWidth, iHeight);
    vec2 uv = (gl_FragCoord.xy - 0.5 * iResolution) / iHeight;
    vec3 col = 0.5 + 0.5 * cos(iTime + uv.xyx * 3.0 + vec3(0.0, 2.0, 4.0));
    gl_FragColor = vec4(col * vec3(iRed, iGreen, iBlue), 1.0);
}
