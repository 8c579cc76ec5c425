program P;
type TR = record A: Integer; S: String; end; TE = (eA, eB);
var r: TR; a: array of Integer; s: set of TE;
function F(const x: Integer; var y: String): Integer; begin Result := x * 2; y := y + #13#10; end;
begin
  SetLength(a, 3); a[0] := F(1, r.S); s := [eA];
  if eA in s then r.A := $FF div 3 else r.A := -1;
  case r.A of 1..5: ; else Inc(r.A); end;
  try RaiseException(erCustomError, Format('%d', [1])); except Writeln(ExceptionParam); end;
end.
