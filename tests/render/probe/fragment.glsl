// Shows where each pixel believes it is: red and green are the fragment's position as a
// fraction of the size uniforms, blue is the blue filter fraction.
uniform float iHeight;
uniform float iTime;
uniform float iWidth;
uniform float iRed;
uniform float iGreen;
uniform float iBlue;

void main()
{
    gl_FragColor = vec4(gl_FragCoord.x / iWidth, gl_FragCoord.y / iHeight, iBlue, 1.0);
}
